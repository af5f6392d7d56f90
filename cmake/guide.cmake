# cmake -DCMARK=... -DIN=<guide.md> -DCSS=<sheet> -DOUT=<guide.html> -P guide.cmake
# Renders the user's guide to one self-contained HTML file: the Markdown
# through cmark, the page's Spectre sheet inlined, and every picture it names
# beside the Markdown inlined as a data: URI, so that the file shows without
# a console and without the folder it came from.
execute_process(COMMAND "${CMARK}" --to html "${IN}" OUTPUT_VARIABLE body RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmark ${IN} failed: ${rc}")
endif()

# A table of contents after the title: every section and subsection gets an
# id of its place, and the list links to each. Semicolons are kept out of
# the way of CMake's lists (cmark writes &quot; for a quote) while it works.
string(ASCII 30 semicolon)
string(REPLACE ";" "${semicolon}" body "${body}")
string(REGEX MATCHALL "<h[23]>[^\n]*</h[23]>" headings "${body}")
set(toc "")
set(done "")
set(rest "${body}")
set(n 0)
set(in_sub FALSE)
foreach(heading IN LISTS headings)
  math(EXPR n "${n} + 1")
  string(REGEX MATCH "^<h([23])>(.*)</h[23]>$" unused "${heading}")
  set(level "${CMAKE_MATCH_1}")
  set(inner "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "<[^>]*>" "" label "${inner}")
  string(FIND "${rest}" "${heading}" at)
  string(LENGTH "${heading}" length)
  string(SUBSTRING "${rest}" 0 ${at} head)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  string(APPEND done "${head}<h${level} id=\"s${n}\">${inner}</h${level}>")
  if(level STREQUAL "3" AND NOT in_sub)
    string(APPEND toc "\n<ul>")
    set(in_sub TRUE)
  elseif(level STREQUAL "2" AND in_sub)
    string(APPEND toc "</li></ul>")
    set(in_sub FALSE)
  endif()
  if(level STREQUAL "2" AND n GREATER 1 AND NOT toc MATCHES "<ul>$")
    string(APPEND toc "</li>")
  elseif(level STREQUAL "3" AND NOT toc MATCHES "<ul>$")
    string(APPEND toc "</li>")
  endif()
  string(APPEND toc "\n<li><a href=\"#s${n}\">${label}</a>")
endforeach()
if(in_sub)
  string(APPEND toc "</li></ul>")
endif()
if(n GREATER 0)
  string(APPEND toc "</li>")
endif()
set(body "${done}${rest}")
string(REGEX REPLACE "(</h1>\n)" "\\1<nav class=\"toc\" aria-labelledby=\"toc\">\n<h2 id=\"toc\">차례</h2>\n<ul>${toc}\n</ul>\n</nav>\n" body "${body}")
string(REPLACE "${semicolon}" ";" body "${body}")

get_filename_component(docs "${IN}" DIRECTORY)
string(REGEX MATCHALL "<img src=\"[^\":]+\\.png\"" pictures "${body}")
list(REMOVE_DUPLICATES pictures)
foreach(tag IN LISTS pictures)
  string(REGEX REPLACE "^<img src=\"([^\"]+)\"$" "\\1" name "${tag}")
  if(NOT EXISTS "${docs}/${name}")
    message(FATAL_ERROR "${IN} names ${name}, which is not beside it")
  endif()
  execute_process(COMMAND base64 -w0 "${docs}/${name}" OUTPUT_VARIABLE encoded RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "base64 ${name} failed: ${rc}")
  endif()
  string(REPLACE "${tag}" "<img src=\"data:image/png;base64,${encoded}\"" body "${body}")
endforeach()

file(READ "${CSS}" sheet)
set(own [[
body { background: #f4f4f4; }
/* Wide enough for the page's pictures at their own size; the text keeps a
   column that reads well, and Korean lines break between words. */
.guide { max-width: 1120px; margin: 20px auto; padding: 20px 32px; background: #fff; border: 1px solid silver;
  border-radius: .3rem; word-break: keep-all; overflow-wrap: break-word; }
.guide p, .guide ul, .guide ol, .guide blockquote, .guide table { max-width: 780px; }
.guide p:has(> img) { max-width: none; }
.guide h1 { font-size: 1.6rem; } .guide h2 { font-size: 1.25rem; margin-top: 1.6rem; border-bottom: 1px solid #e3e3e3; }
.guide h3 { font-size: 1rem; margin-top: 1.2rem; }
.guide img { max-width: 100%; border: 1px solid silver; border-radius: .3rem; margin: .4rem 0; }
.guide code { color: #333; background: #eee; }
.guide .toc { margin: 1rem 0; padding: .6rem 1rem; background: #f7f8f9; border: 1px solid #e3e3e3; border-radius: .3rem;
  max-width: 780px; }
.guide .toc h2 { margin-top: 0; border: 0; font-size: 1rem; }
.guide .toc ul { margin: .2rem 0 .2rem 1rem; }
.guide .toc li { margin-top: .1rem; }
.guide :focus-visible { outline: 3px solid #1f4fbf; outline-offset: 2px; }
]])
file(WRITE "${OUT}.part" "<!DOCTYPE html>
<html lang=\"ko\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>하로비 사용법</title>
<style>
${sheet}
${own}</style>
</head>
<body>
<main class=\"guide\">
${body}</main>
</body>
</html>
")
file(RENAME "${OUT}.part" "${OUT}")
