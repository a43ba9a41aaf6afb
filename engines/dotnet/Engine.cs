// One run of .NET's System.Text.RegularExpressions for the `dotnet` flavor, answered as one JSON
// text: { "tooLong": true } when the replaced text would pass maxLength UTF-16 units; { "ok":
// false, "error" } with .NET's own message for a pattern it refuses or a failure while matching;
// else { "ok": true, "matches", "truncated", "replaced", "tests" }. Offsets are UTF-16 units, as
// .NET's own; groups are listed by the numbers .NET gives them (named ones after the unnamed, and
// (?<43>…) as group 43), only those that took part in the match.
//
// The same source is built into the WebAssembly pack (where `Run` is exported to JavaScript) and
// into a program for the machine's own .NET runtime that the tests hold the pack to.
using System;
using System.Collections.Generic;
using System.Text;
using System.Text.RegularExpressions;
#if GLIMMET_BROWSER
using System.Runtime.InteropServices.JavaScript;
#endif

public static partial class Engine
{
    /// <summary>
    /// The second safety against a pattern that backtracks for ever: the program stops a run long
    /// before this by ending the worker that runs it.
    /// </summary>
    public static readonly TimeSpan MatchTimeout = TimeSpan.FromSeconds(60);

    /// <summary>The options of the flavor's flag letters; `g` is the run's own and any other letter adds nothing.</summary>
    public static RegexOptions OptionsOf(string flags)
    {
        var options = RegexOptions.None;
        foreach (char letter in flags)
        {
            options |= letter switch
            {
                'i' => RegexOptions.IgnoreCase,
                'm' => RegexOptions.Multiline,
                's' => RegexOptions.Singleline,
                'x' => RegexOptions.IgnorePatternWhitespace,
                'n' => RegexOptions.ExplicitCapture,
                'r' => RegexOptions.RightToLeft,
                _ => RegexOptions.None,
            };
        }
        return options;
    }

#if GLIMMET_BROWSER
    [JSExport]
#endif
    public static string Run(string pattern, string flags, string subject, string? replacement, int maxMatches, string[] tests, int maxLength)
    {
        Regex regex;
        try
        {
            regex = new Regex(pattern, OptionsOf(flags), MatchTimeout);
        }
        catch (ArgumentException failure)
        {
            return Failure(failure.Message);
        }
        try
        {
            return Answer(regex, flags.Contains('g'), subject, replacement, maxMatches, tests, maxLength);
        }
        catch (Exception failure)
        {
            // A timeout, or a fault of the engine itself (its interpreter has been seen to index
            // past an array on rare patterns): the run fails with .NET's message.
            return Failure(failure.Message);
        }
    }

    private static string Failure(string message)
    {
        var json = new StringBuilder("{\"ok\":false,\"error\":");
        WriteString(json, message);
        return json.Append('}').ToString();
    }

    private static string Answer(Regex regex, bool global, string subject, string? replacement, int maxMatches, string[] tests, int maxLength)
    {
        // The matches in the order .NET finds them (from the end of the text with RightToLeft); a
        // run that only finds stops one past maxMatches, one that replaces finds them all.
        var found = new List<Match>();
        var pieces = replacement is null ? null : new List<string>();
        long length = subject.Length;
        bool truncated = false;
        for (Match match = regex.Match(subject); match.Success; match = match.NextMatch())
        {
            if (pieces is null && found.Count == maxMatches)
            {
                truncated = true;
                break;
            }
            if (pieces is not null)
            {
                // Match.Result expands the template exactly as Regex.Replace does for this match.
                string piece = match.Result(replacement!);
                length += piece.Length - match.Length;
                if (length > maxLength) return "{\"tooLong\":true}";
                pieces.Add(piece);
            }
            found.Add(match);
            if (!global) break;
        }
        int kept = Math.Min(found.Count, maxMatches);
        if (found.Count > kept) truncated = true;

        // Answered in the order of the text: with RightToLeft the kept matches are the first ones
        // .NET found, nearest the end, listed from the left.
        var order = new int[kept];
        for (int k = 0; k < kept; k++) order[k] = regex.RightToLeft ? kept - 1 - k : k;

        var json = new StringBuilder(64 + 48 * kept);
        json.Append("{\"ok\":true,\"matches\":[");
        int[] numbers = regex.GetGroupNumbers();
        var names = new string?[numbers.Length];
        for (int g = 0; g < numbers.Length; g++)
        {
            string name = regex.GroupNameFromNumber(numbers[g]);
            names[g] = name == numbers[g].ToString(System.Globalization.CultureInfo.InvariantCulture) ? null : name;
        }
        for (int k = 0; k < kept; k++)
        {
            if (k > 0) json.Append(',');
            WriteMatch(json, found[order[k]], numbers, names);
        }
        json.Append("],\"truncated\":").Append(truncated ? "true" : "false");
        if (pieces is not null) WriteReplaced(json, subject, found, pieces, kept, regex.RightToLeft);
        json.Append(",\"tests\":[");
        for (int t = 0; t < tests.Length; t++)
        {
            if (t > 0) json.Append(',');
            Match first = regex.Match(tests[t]);
            if (first.Success) WriteSpan(json, first.Index, first.Index + first.Length);
            else json.Append("null");
        }
        return json.Append("]}").ToString();
    }

    private static void WriteMatch(StringBuilder json, Match match, int[] numbers, string?[] names)
    {
        json.Append("{\"start\":").Append(match.Index).Append(",\"end\":").Append(match.Index + match.Length).Append(",\"groups\":[");
        bool first = true;
        for (int g = 0; g < numbers.Length; g++)
        {
            if (numbers[g] == 0) continue;
            Group group = match.Groups[numbers[g]];
            if (!group.Success) continue;
            if (!first) json.Append(',');
            first = false;
            json.Append("{\"index\":").Append(numbers[g]);
            if (names[g] is not null)
            {
                json.Append(",\"name\":");
                WriteString(json, names[g]!);
            }
            json.Append(",\"start\":").Append(group.Index).Append(",\"end\":").Append(group.Index + group.Length).Append('}');
        }
        json.Append("]}");
    }

    /// <summary>
    /// The subject with every found match replaced by its piece, the spans of the kept replacements
    /// (those of the matches answered, in the order of the text), and the count of all.
    /// </summary>
    private static void WriteReplaced(StringBuilder json, string subject, List<Match> found, List<string> pieces, int kept, bool rightToLeft)
    {
        int count = found.Count;
        var text = new StringBuilder(subject.Length);
        var spans = new List<(int, int)>(kept);
        int last = 0;
        for (int j = 0; j < count; j++)
        {
            int k = rightToLeft ? count - 1 - j : j;
            Match match = found[k];
            text.Append(subject, last, match.Index - last);
            // The kept replacements are the first `kept` found (with RightToLeft, the last ones
            // in the text).
            if (k < kept) spans.Add((text.Length, text.Length + pieces[k].Length));
            text.Append(pieces[k]);
            last = match.Index + match.Length;
        }
        text.Append(subject, last, subject.Length - last);
        json.Append(",\"replaced\":{\"text\":");
        WriteString(json, text.ToString());
        json.Append(",\"spans\":[");
        for (int s = 0; s < spans.Count; s++)
        {
            if (s > 0) json.Append(',');
            WriteSpan(json, spans[s].Item1, spans[s].Item2);
        }
        json.Append("],\"count\":").Append(count).Append('}');
    }

    private static void WriteSpan(StringBuilder json, int start, int end) =>
        json.Append("{\"start\":").Append(start).Append(",\"end\":").Append(end).Append('}');

    /// <summary>
    /// A JSON string. Every surrogate is written as an escape, so a lone one in the subject or the
    /// template reaches the page as it was whatever decodes the answer's UTF-16 on the way.
    /// </summary>
    public static void WriteString(StringBuilder json, string value)
    {
        json.Append('"');
        int plain = 0;
        for (int k = 0; k < value.Length; k++)
        {
            char c = value[k];
            if (c >= ' ' && c != '"' && c != '\\' && !char.IsSurrogate(c)) continue;
            json.Append(value, plain, k - plain);
            plain = k + 1;
            switch (c)
            {
                case '"': json.Append("\\\""); break;
                case '\\': json.Append("\\\\"); break;
                case '\n': json.Append("\\n"); break;
                case '\r': json.Append("\\r"); break;
                case '\t': json.Append("\\t"); break;
                default: json.Append("\\u").Append(((int)c).ToString("x4", System.Globalization.CultureInfo.InvariantCulture)); break;
            }
        }
        json.Append(value, plain, value.Length - plain).Append('"');
    }
}
