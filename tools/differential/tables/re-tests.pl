# Reads Perl's t/re/re_tests as t/re/regexp.t reads it and writes one JSON line per row: the
# pattern's body, delimiter and modifiers, the subject and expected value after Perl's own
# double-quote evaluation, the result letters and the expression to evaluate after a match.
#
#   perl re-tests.pl FILE
use strict;
use warnings;
use JSON::PP;

our $bang = sprintf "\\%03o", ord "!";
our $ffff = chr(0xff) x 2;
our $nulnul = "\0" x 2;
my $json = JSON::PP->new->canonical->ascii;
open my $tests, '<', $ARGV[0] or die "cannot open $ARGV[0]: $!";
my $line = 0;
while (<$tests>) {
    $line++;
    next if !/\S/ || /^\s*#/ || /^__END__$/;
    chomp;
    s/\\n/\n/g;
    my ($pat, $subject, $result, $repl, $expect) = split /\t/, $_, 7;
    next unless defined $subject;
    $pat = "'$pat'" unless $pat =~ /^[:'\/]/;
    $pat =~ s/(\$\{\w+\})/$1/eeg;
    my $delimiter = substr $pat, 0, 1;
    my $end = rindex $pat, $delimiter;
    my $row = { line => $line, body => substr($pat, 1, $end - 1), modifiers => substr($pat, $end + 1),
                delimiter => $delimiter, result => $result, repl => $repl // '' };
    # A subject or expected value Perl cannot evaluate on its own is passed on as missing.
    my $value = eval qq("$subject");
    $row->{subject} = $value if !$@;
    $value = eval qq("$expect") if defined $expect;
    $row->{expect} = $value if defined $expect && !$@;
    print $json->encode($row), "\n";
}
