# Reads Ruby's test/ruby/test_regexp.rb and writes one JSON line for each assertion whose regexp,
# string and expected value are literals without interpolation:
#   assert_match(/re/, "s"), assert_no_match and
#   assert_not_match; assert_equal(true, /re/.match?("s"))
#   and false; assert_nil(/re/ =~ "s"), assert_nil(/re/.match("s"))
#                                                        "answer": "match" / "nomatch"
#   assert_equal(N, /re/ =~ "s"), also "s" =~ /re/       "answer": "at", "value": N or null
#   assert_equal("t", /re/.match("s")[N]), also
#   "s"[/re/] and "s"[/re/, N]                           "answer": "group", "group": N, "value": "t" or null
#   m = /re/.match("s") followed by assert_equal of
#   m[N], m.begin(N) or m.end(N) (N a number, or a
#   name used by one group)                              "answer": "group" / "begin" / "end"
#   assert_equal("t", "s".sub(/re/, "r")), also gsub
#   and sub!                                             "answer": "replaced", "replacement": "r", "value": "t"
#   assert_equal(%w(t u), "s".scan(/re/)), also [...]    "answer": "scan", "value": ["t", "u"]
#   assert_raise(RegexpError) { Regexp.new("re") }, and
#   assert_raise(SyntaxError) { eval('/re/') }          "answer": "error"
#   check(/re/, SS, FS) (the file's assert_regexp): each
#   string of SS (or pair [match, string]) matches and
#   its match is that text; each of FS doesn't match    "answer": "group" (group 0) / "nomatch"
#   failcheck("re") (its assert_fail)                    "answer": "error"
# with the regexp's source and option letters; positions are in characters. Rows with an encoding
# option (n, e, s, u) are written with "encoding": true.
#
#   ruby3.1 ruby-regexp-tests.rb FILE
require 'json'
require 'ripper'

$VERBOSE = nil

RE = %r{/(?:\\.|[^/\\\n])*/[a-z]*}
STR = %r{"(?:\\.|[^"\\#])*"|'(?:\\.|[^'\\])*'}
VALUE = /#{STR}|-?\d+|nil/
INDEX = /\d+|:\w+|#{STR}/
WORDS = /%w\([\w ]*\)|\[(?:#{STR})?(?:, *#{STR})*\]/

def regexp_parts(literal)
  letters = literal[/[a-z]*\z/]
  { regexp: eval(literal), letters: letters } # a regexp literal without interpolation, by RE
end

def row(line, literal, text, fields)
  parts = regexp_parts(literal)
  return if text && !(text.valid_encoding? && (text.encoding == Encoding::UTF_8 || text.ascii_only?))
  flags = parts[:letters].delete('nesuo')
  { line: line, pattern: parts[:regexp].source, flags: flags, text: (text || '').encode('UTF-8'),
    encoding: parts[:letters].match?(/[nesu]/) }.merge(fields)
end

# The group a MatchData index names in the regexp: a number, or a name only one group has.
def group_of(regexp, index)
  return index.to_i if index.match?(/\A\d+\z/)
  numbers = regexp.named_captures[eval(index).to_s] || []
  numbers.size == 1 ? numbers[0] : nil
end

def emit(fields)
  puts JSON.generate(fields) if fields
end

# The tokens a check or failcheck line may hold to be read as data: literals of regexps, strings and
# arrays of strings, without interpolation or any other code.
DATA_TOKENS = %i[on_ident on_lparen on_rparen on_comma on_sp on_regexp_beg on_regexp_end on_tstring_beg
                 on_tstring_content on_tstring_end on_qwords_beg on_words_beg on_words_sep on_lbracket
                 on_rbracket on_nl on_ignored_nl on_comment].freeze

# Records the calls of check and failcheck on a line made of literals only.
class Checks
  attr_reader :calls

  def initialize
    @calls = []
  end

  def check(regexp, matching, failing = [])
    @calls << [:check, regexp, matching.is_a?(Array) ? matching : [matching], failing.is_a?(Array) ? failing : [failing]]
  end

  def failcheck(source)
    @calls << [:failcheck, source]
  end
end

def check_rows(line, number)
  tokens = Ripper.lex(line)
  idents = tokens.select { |_, type, _| type == :on_ident }.map { |token| token[2] }
  return [] unless idents.size == 1 && %w[check failcheck].include?(idents[0]) && tokens.all? { |_, type, _| DATA_TOKENS.include?(type) }
  checks = Checks.new
  checks.instance_eval(line) # literals only, by the tokens above
  letters = tokens.find { |_, type, _| type == :on_regexp_end }&.at(2)&.delete('/') || ''
  checks.calls.flat_map do |kind, regexp, matching, failing|
    next [{ line: number, pattern: regexp, flags: '', text: '', encoding: false, answer: 'error' }] if kind == :failcheck
    literal = regexp.is_a?(Regexp)
    base = { line: number, pattern: literal ? regexp.source : regexp, flags: literal ? letters.delete('nesuo') : '',
             encoding: literal && letters.match?(/[nesu]/) }
    texts = matching.map { |item| item.is_a?(Array) ? item : [item, item] }
    rows = texts.map { |found, text| base.merge(text: text, answer: 'group', group: 0, value: found) }
    rows + failing.map { |text| base.merge(text: text, answer: 'nomatch') }
  end.select { |row| row[:text].valid_encoding? }
end

matched = nil # the regexp literal and string of the last `m = /re/.match("s")`
File.readlines(ARGV[0], encoding: 'UTF-8').each_with_index do |source, index|
  line = source.chomp
  number = index + 1
  matched = nil if line.match?(/\A\s*def /)
  check_rows(line, number).each { |found| emit found }
  case line
  when /\A\s*assert_(no_|not_)?match\((#{RE}), *(#{STR})\)\s*\z/
    emit row(number, $2, eval($3), answer: $1 ? 'nomatch' : 'match')
  when /\A\s*assert_equal\((true|false), *(#{RE})\.match\?\((#{STR})\)\)\s*\z/
    emit row(number, $2, eval($3), answer: $1 == 'true' ? 'match' : 'nomatch')
  when /\A\s*assert_nil\((#{RE})(?: =~ |\.match\()(#{STR})\)?\)\s*\z/
    emit row(number, $1, eval($2), answer: 'nomatch')
  when /\A\s*assert_equal\((#{VALUE}), *(#{STR})\[(#{RE})(?:, *(#{INDEX}))?\]\)\s*\z/
    value, text, literal, index = $1, $2, $3, $4
    group = group_of(regexp_parts(literal)[:regexp], index || '0')
    emit row(number, literal, eval(text), answer: 'group', group: group, value: eval(value)) if group
  when /\A\s*assert_equal\((#{WORDS}), *(#{STR})\.scan\((#{RE})\)\)\s*\z/
    emit row(number, $3, eval($2), answer: 'scan', value: eval($1))
  when /\A\s*assert_equal\((#{VALUE}), *(#{RE}) =~ (#{STR})\)\s*\z/, /\A\s*assert_equal\((#{VALUE}), *(#{STR}) =~ (#{RE})\)\s*\z/
    value, left, right = $1, $2, $3
    literal, text = left.start_with?('/') ? [left, right] : [right, left]
    value = eval(value)
    emit row(number, literal, eval(text), answer: 'at', value: value) if value.nil? || value.is_a?(Integer)
  when /\A\s*assert_equal\((#{VALUE}), *(#{RE})\.match\((#{STR})\)\[(\d+)\]\)\s*\z/
    emit row(number, $2, eval($3), answer: 'group', group: $4.to_i, value: eval($1))
  when /\A\s*assert_equal\((#{STR}), *(#{STR})\.(g?sub)!?\((#{RE}), *(#{STR})\)\)\s*\z/
    emit row(number, $4, eval($2), answer: 'replaced', all: $3 == 'gsub', replacement: eval($5), value: eval($1))
  when /\A\s*assert_equal\((#{STR})\.(g?sub)\((#{RE}), *(#{STR})\), *(#{STR})\)\s*\z/
    emit row(number, $3, eval($1), answer: 'replaced', all: $2 == 'gsub', replacement: eval($4), value: eval($5))
  when /\A\s*assert_raise\((?:RegexpError|SyntaxError)(?:, *\w+)?\) *\{ *Regexp\.new\((#{STR})\) *\}\s*\z/
    emit row(number, '//', '', answer: 'error').merge(pattern: eval($1))
  when /\A\s*assert_raise\(SyntaxError(?:, *\w+)?\) *\{ *eval\((#{STR})\) *\}\s*\z/
    # The literal is what Ruby must refuse, so it is taken apart here rather than evaluated.
    literal = eval($1)
    next unless literal.match?(/\A#{RE}\z/o) && !literal.include?('#{')
    letters = literal[/[a-z]*\z/]
    emit({ line: number, pattern: literal[1...literal.rindex('/')], flags: letters.delete('nesuo'), text: '',
           encoding: letters.match?(/[nesu]/), answer: 'error' })
  when /\A\s*m = (#{RE})\.match\((#{STR})\)\s*\z/
    matched = [$1, eval($2)]
  when /\A\s*assert_equal\((#{VALUE}), *m(?:\[(#{INDEX})\]|\.(begin|end)\((#{INDEX})\))\)\s*\z/
    next unless matched
    value, element, method, argument = $1, $2, $3, $4
    group = group_of(regexp_parts(matched[0])[:regexp], element || argument)
    next unless group
    emit row(number, matched[0], matched[1], answer: method || 'group', group: group, value: eval(value))
  end
rescue SyntaxError, RegexpError
  # A literal that Ruby itself refuses as written here is not a row.
  next
end
