# Runs protoc on the model-file schema (PROTOC, PROTO_PATH, OUT, PROTOS) and
# passes on all it prints but its notes on unused imports: the schema files
# keep the imports they are defined with, used by their messages or not.
execute_process(COMMAND ${PROTOC} --proto_path=${PROTO_PATH} --cpp_out=${OUT} ${PROTOS}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[^\n]*: warning: Import [^\n]* is unused\\.\n?" "" err "${err}")
if(out)
  message("${out}")
endif()
if(err)
  message("${err}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "protoc failed (${result})")
endif()
