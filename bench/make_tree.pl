#!/usr/bin/perl
# make_tree.pl SOURCE DIR DIRECTORIES FILES
#
# Writes a deterministic application-like tree below DIR: DIRECTORIES directories nested at
# random (each one below an earlier one or at the top, at most 6 levels deep), and FILES files
# of mixed sizes (log-uniform from 64 to 64,000 bytes, about 9 kB on average), each directory
# holding at least
# one, so that every directory reaches the payload. Each file's content is a slice of SOURCE at
# a random offset. The same arguments and SOURCE give the same tree; the random numbers come
# from a fixed xorshift generator, not from Perl's rand.
use strict;
use warnings;

my ($source, $root, $directory_count, $file_count) = @ARGV;
die "usage: make_tree.pl SOURCE DIR DIRECTORIES FILES\n" unless defined $file_count;
die "more directories than files\n" if $directory_count > $file_count;

my $state = 2463534242;
sub next_random {    # uniform in [0, 1); 32-bit xorshift, exact in Perl's integers
    $state ^= ($state << 13) & 0xFFFFFFFF;
    $state ^= $state >> 17;
    $state ^= ($state << 5) & 0xFFFFFFFF;
    return $state / 2**32;
}

open(my $in, '<:raw', $source) or die "$source: $!\n";
my $source_size = -s $in;

my @directories = ('');
my %depth = ('' => 0);
for my $index (1 .. $directory_count) {
    my $parent = $directories[int(next_random() * @directories)];
    $parent =~ s{/?[^/]*$}{} while $depth{$parent} >= 6;
    my $name = sprintf('%s%s%04d', $parent, $parent eq '' ? 'pkg' : '/mod', $index);
    mkdir("$root/$name") or die "$root/$name: $!\n";
    push @directories, $name;
    $depth{$name} = $depth{$parent} + 1;
}

my @extensions = ('.dll', '.pyd', '.py', '.dat', '.json', '.txt');
for my $index (0 .. $file_count - 1) {
    # The first files go one to each directory, the rest anywhere, the top level included.
    my $directory = $index < $directory_count ? $directories[$index + 1]
                                              : $directories[int(next_random() * @directories)];
    my $size = int(64 * (64000 / 64)**next_random());
    my $offset = int(next_random() * ($source_size - $size));
    sysseek($in, $offset, 0) or die "$source: $!\n";
    sysread($in, my $bytes, $size) == $size or die "$source: short read\n";
    my $name = sprintf('%s/file%05d%s', $directory eq '' ? '' : $directory, $index,
                       $extensions[$index % @extensions]);
    $name =~ s{^/}{};
    open(my $out, '>:raw', "$root/$name") or die "$root/$name: $!\n";
    print $out $bytes;
    close($out) or die "$root/$name: $!\n";
}
