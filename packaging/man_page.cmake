# Writes the manual page for installing: PAGE with the version in its .TH line set to
# VERSION, compressed as OUTPUT (gzip -9n: no name and no time, so builds are the same).
file(READ "${PAGE}" page)
set(title_line "^(\\.TH [^\n]*\"rewrap )[^\"\n]*\"")
if(NOT page MATCHES "${title_line}")
  message(FATAL_ERROR "${PAGE}: the first line is no .TH line naming \"rewrap VERSION\"")
endif()
string(REGEX REPLACE "${title_line}" "\\1${VERSION}\"" page "${page}")
get_filename_component(plain "${OUTPUT}" NAME_WLE)
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(WRITE "${folder}/${plain}" "${page}")
execute_process(COMMAND "${GZIP}" -9nf "${folder}/${plain}" COMMAND_ERROR_IS_FATAL ANY)
