" Test oracle: the first match of each case in Vim. Reads a JSON array of
" {pattern, flags, texts} from the file named by $CASES and writes, for each case,
" null when Vim refuses the pattern, else one [start, end] (bytes of UTF-8) or null per text.
set encoding=utf-8
set nosmartcase
set magic
let s:cases = json_decode(join(readfile($CASES), "\n"))
let s:out = []
for s:case in s:cases
  let &ignorecase = stridx(s:case.flags, 'i') >= 0
  let s:spans = []
  let s:refused = 0
  for s:text in s:case.texts
    try
      let s:found = matchstrpos(s:text, s:case.pattern)
      call add(s:spans, s:found[1] < 0 ? v:null : [s:found[1], s:found[2]])
    catch
      let s:refused = 1
      break
    endtry
  endfor
  call add(s:out, s:refused ? v:null : s:spans)
endfor
call writefile([json_encode(s:out)], $RESULTS)
qall!
