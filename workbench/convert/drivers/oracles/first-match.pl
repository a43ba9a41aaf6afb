# Test oracle: the first match of each case in Perl. Reads a JSON array of
# {pattern, flags, texts} from the file named by CASES and writes, for each case,
# null when Perl refuses the pattern, else one [start, end] (code points) or null per text.
use strict;
use warnings;
use JSON::PP;

my $json = JSON::PP->new->utf8->canonical;
local $/;
open(my $in, '<', $ENV{CASES}) or die "cases: $!";
my $cases = $json->decode(<$in>);
close $in;
my @out;
for my $case (@$cases) {
  my $mods = join '', grep { index($case->{flags}, $_) >= 0 } qw(i m s x n);
  my $re = eval { my $p = $case->{pattern}; $mods eq '' ? qr/$p/ : qr/(?$mods)$p/ };
  if (!defined $re) { push @out, undef; next; }
  my @spans;
  for my $text (@{ $case->{texts} }) {
    my $found = eval { $text =~ $re ? [$-[0], $+[0]] : undef };
    push @spans, $found;
  }
  push @out, \@spans;
}
open(my $res, '>', $ENV{RESULTS}) or die "results: $!";
print $res $json->encode(\@out);
close $res;
