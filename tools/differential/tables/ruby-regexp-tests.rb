# Reads Ruby's test/ruby/test_regexp.rb and writes one JSON line for each assert_match or
# assert_no_match whose arguments are a regexp literal and a string literal without interpolation:
# the regexp's source and option letters, the string, and whether a match is expected. Rows with an
# encoding option (n, e, s, u) are written with "encoding": true.
#
#   ruby3.1 ruby-regexp-tests.rb FILE
require 'json'

literal = %r{\A\s*assert_(no_)?match\((/(?:\\.|[^/\\])*/[imxnesu]*), *("(?:\\.|[^"\\#])*"|'(?:\\.|[^'\\])*')\)\s*\z}
File.readlines(ARGV[0], encoding: 'UTF-8').each_with_index do |line, index|
  found = literal.match(line.chomp) or next
  regexp = eval(found[2]) # a regexp literal without interpolation, checked by the pattern above
  text = eval(found[3])   # likewise a string literal
  letters = found[2][/[imxnesu]*\z/]
  flags = letters.delete('nesu')
  next unless text.valid_encoding? && text.encoding == Encoding::UTF_8 || text.ascii_only?
  puts JSON.generate({ line: index + 1, pattern: regexp.source, flags: flags, text: text.encode('UTF-8'),
                       match: found[1].nil?, encoding: letters != flags })
end
