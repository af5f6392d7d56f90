# cmake -DCMARK=... -DIN=<guide.md> -DCSS=<sheet> -DOUT=<guide.html> -P guide.cmake
# Renders the user's guide to one self-contained HTML file: the Markdown
# through cmark, the page's Spectre sheet inlined, and every picture it names
# beside the Markdown inlined as a data: URI, so that the file shows without
# a console and without the folder it came from.
execute_process(COMMAND "${CMARK}" --to html "${IN}" OUTPUT_VARIABLE body RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmark ${IN} failed: ${rc}")
endif()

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
<div class=\"guide\">
${body}</div>
</body>
</html>
")
file(RENAME "${OUT}.part" "${OUT}")
