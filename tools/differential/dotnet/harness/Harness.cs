// Reads one differential case per line on standard input (a flat JSON object: id, flavor, pattern,
// flags, text and maybe replacement) and writes one line per case: { "id", "run": Engine.Run's own
// answer, "replace": the subject as Regex.Replace replaces it }, so the test can hold both the pack's
// answer and its replaced text (which Engine.Run builds from Match.Result) to .NET itself.
//
// With the arguments `bench SUBJECT-FILE ROUNDS CASE...` it times instead, for each case
// "FLAGS<tab>PATTERN", a global search of the file's text with the flags' options (or, for
// "FLAGS<tab>PATTERN<tab>TEMPLATE", a global Replace) with Regex interpreted and with
// RegexOptions.Compiled, and prints one JSON line per case: the median times in ms and the count
// of matches (or the replaced text's length).
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text;
using System.Text.RegularExpressions;

public static class Harness
{
    private const int MaxMatches = 20_000;
    private const int MaxLength = 67_108_864;

    public static int Main(string[] args)
    {
        if (args.Length > 0 && args[0] == "bench") return Bench(args);
        var output = new StreamWriter(Console.OpenStandardOutput(), new UTF8Encoding(false)) { AutoFlush = false };
        var input = new StreamReader(Console.OpenStandardInput(), new UTF8Encoding(false));
        string? line;
        while ((line = input.ReadLine()) is not null)
        {
            if (line.Trim().Length == 0) continue;
            var item = FlatJson.Read(line);
            string pattern = item["pattern"]!, flags = item["flags"]!, text = item["text"]!;
            item.TryGetValue("replacement", out string? replacement);
            var json = new StringBuilder("{\"id\":").Append(item["id"]).Append(",\"run\":");
            json.Append(Engine.Run(pattern, flags, text, replacement, MaxMatches, Array.Empty<string>(), MaxLength));
            if (replacement is not null)
            {
                try
                {
                    var regex = new Regex(pattern, Engine.OptionsOf(flags));
                    json.Append(",\"replace\":");
                    Engine.WriteString(json, regex.Replace(text, replacement, flags.Contains('g') ? -1 : 1));
                }
                catch (Exception)
                {
                    // The pattern is refused, or matching failed: Engine.Run's answer says so.
                }
            }
            output.WriteLine(json.Append('}').ToString());
        }
        output.Flush();
        return 0;
    }

    private static int Bench(string[] args)
    {
        string subject = File.ReadAllText(args[1]);
        int rounds = int.Parse(args[2]);
        foreach (string item in args.Skip(3))
        {
            // "FLAGS<tab>PATTERN" times a search for every match; "FLAGS<tab>PATTERN<tab>TEMPLATE" a global Replace.
            string[] parts = item.Split('\t');
            RegexOptions flagged = Engine.OptionsOf(parts[0]);
            string pattern = parts[1];
            string? template = parts.Length > 2 ? parts[2] : null;
            var line = new StringBuilder("{\"pattern\":");
            Engine.WriteString(line, pattern);
            foreach (var (name, options) in new[] { ("interpreted", flagged), ("compiled", flagged | RegexOptions.Compiled) })
            {
                var regex = new Regex(pattern, options);
                int count = 0;
                var times = new List<double>();
                for (int r = 0; r < rounds; r++)
                {
                    var clock = Stopwatch.StartNew();
                    count = 0;
                    if (template is not null) count = regex.Replace(subject, template).Length;
                    else for (Match m = regex.Match(subject); m.Success; m = m.NextMatch()) count++;
                    times.Add(clock.Elapsed.TotalMilliseconds);
                }
                times.Sort();
                line.Append(",\"").Append(name).Append("\":").Append(times[times.Count / 2].ToString("0.###", System.Globalization.CultureInfo.InvariantCulture));
                line.Append(",\"matches\":").Append(count);
            }
            Console.WriteLine(line.Append('}').ToString());
        }
        return 0;
    }
}

/// <summary>
/// A reader for the flat JSON objects of the cases: text and number values only. Written here
/// rather than taken from System.Text.Json, which refuses an escaped lone surrogate, and the
/// cases carry them.
/// </summary>
public static class FlatJson
{
    public static Dictionary<string, string?> Read(string json)
    {
        var values = new Dictionary<string, string?>();
        int at = Skip(json, 0);
        Expect(json, ref at, '{');
        while (true)
        {
            at = Skip(json, at);
            if (json[at] == '}') break;
            string key = ReadString(json, ref at);
            at = Skip(json, at);
            Expect(json, ref at, ':');
            at = Skip(json, at);
            if (json[at] == '"') values[key] = ReadString(json, ref at);
            else
            {
                int start = at;
                while (at < json.Length && json[at] != ',' && json[at] != '}') at++;
                string raw = json.Substring(start, at - start).Trim();
                values[key] = raw == "null" ? null : raw;
            }
            at = Skip(json, at);
            if (json[at] == ',') at++;
        }
        return values;
    }

    private static int Skip(string json, int at)
    {
        while (at < json.Length && char.IsWhiteSpace(json[at])) at++;
        return at;
    }

    private static void Expect(string json, ref int at, char c)
    {
        if (json[at] != c) throw new FormatException($"expected {c} at {at}");
        at++;
    }

    private static string ReadString(string json, ref int at)
    {
        Expect(json, ref at, '"');
        var text = new StringBuilder();
        while (json[at] != '"')
        {
            char c = json[at++];
            if (c != '\\')
            {
                text.Append(c);
                continue;
            }
            char e = json[at++];
            switch (e)
            {
                case 'n': text.Append('\n'); break;
                case 'r': text.Append('\r'); break;
                case 't': text.Append('\t'); break;
                case 'b': text.Append('\b'); break;
                case 'f': text.Append('\f'); break;
                case 'u':
                    text.Append((char)Convert.ToInt32(json.Substring(at, 4), 16));
                    at += 4;
                    break;
                default: text.Append(e); break;
            }
        }
        at++;
        return text.ToString();
    }
}
