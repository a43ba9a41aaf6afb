# Test oracle: the first match of each case in Ruby. Reads a JSON array of
# {pattern, flags, texts} from the file named by CASES and writes, for each case,
# null when Ruby refuses the pattern, else one [start, end] (characters) or null per text.
require 'json'

cases = JSON.parse(File.read(ENV.fetch('CASES'), encoding: 'UTF-8'))
out = cases.map do |c|
  options = 0
  options |= Regexp::IGNORECASE if c['flags'].include?('i')
  options |= Regexp::MULTILINE if c['flags'].include?('m')
  options |= Regexp::EXTENDED if c['flags'].include?('x')
  begin
    re = Regexp.new(c['pattern'], options)
  rescue RegexpError, ArgumentError, EncodingError
    next nil
  end
  c['texts'].map do |text|
    begin
      m = re.match(text)
      m && [m.begin(0), m.end(0)]
    rescue StandardError
      nil
    end
  end
end
File.write(ENV.fetch('RESULTS'), JSON.generate(out))
