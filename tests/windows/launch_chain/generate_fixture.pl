#!/usr/bin/perl
# Writes the application folder of the end-to-end tests below $ARGV[0]: nested directories, an
# empty file, sizes around the 32768-byte write chunk, 1 MB, names with spaces and non-ASCII
# characters (one outside the Basic Multilingual Plane). Byte i of a file with seed s is
# ((i * 2654435761 + s) >> 13) & 255; the tests compute the same bytes.
use strict;
use warnings;
use File::Path qw(make_path);

my $root = shift or die "usage: generate_fixture.pl DIR\n";

sub pattern_file {
    my ($name, $size, $seed) = @_;
    my $path = "$root/$name";
    (my $parent = $path) =~ s{/[^/]*$}{};
    make_path($parent);
    open(my $file, '>:raw', $path) or die "$path: $!\n";
    my $bytes = '';
    for my $i (0 .. $size - 1) {
        $bytes .= chr((($i * 2654435761 + $seed) >> 13) & 255);
    }
    print $file $bytes;
    close($file);
}

# The names are UTF-8 here; the packer turns them into UTF-16.
pattern_file("empty.bin", 0, 1);
pattern_file("chunk_plus_one.bin", 32769, 2);
pattern_file("megabyte.bin", 1048576, 3);
pattern_file("nested/deeper/deepest/leaf.bin", 100, 4);
pattern_file("nested/side.bin", 32768, 5);
pattern_file("name with spaces/file with spaces.bin", 10, 6);
pattern_file("\x{c3}\x{bc}n\x{c3}\x{af}c\x{c3}\x{b8}d\x{c3}\x{a9}/\x{e6}\x{97}\x{a5}\x{e6}\x{9c}\x{ac}.bin", 20, 7);
pattern_file("emoji \x{f0}\x{9f}\x{98}\x{80}.bin", 30, 8);
