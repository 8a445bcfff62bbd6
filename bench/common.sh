# Helpers shared by run.sh and pack.sh, sourced by both. Both record their samples in the file
# named by $samples, one value per line: the round first, the value last, and between them the
# words that name the value (pack.sh: "mixed.new"; run.sh: "tiny to_run_code").

log() { printf '%s\n' "$*" >&2; }
now_ns() { date +%s%N; }
median() { sort -g | awk '{v[NR] = $1} END {if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
ms() { awk -v s="$1" 'BEGIN {printf "%.0f ms", s * 1000}'; }

# An expression over one round's values, each named by its words joined with dots, e.g.
# "big.new / big.old" or "onefile.parent_phase - tiny.parent_phase": one result per round.
per_round() {
    awk -v expression="$1" '
        {
            name = $2
            for (i = 3; i < NF; ++i) name = name "." $i
            value[$1, name] = $NF
            rounds[$1] = 1
        }
        END {
            for (r in rounds) {
                text = expression
                out = ""
                while (match(text, /[a-z][a-z_0-9]*\.[a-z_0-9]+/)) {
                    out = out substr(text, 1, RSTART - 1) value[r, substr(text, RSTART, RLENGTH)]
                    text = substr(text, RSTART + RLENGTH)
                }
                print out text
            }
        }' "$samples" | bc -l
}
median_of() { per_round "$1" | median; }
