# The configuration-file reader's fuzz target (tests/fuzz includes this): arbitrary files
# searched for their own keywords by every value type, run from corpus/cfgread_fuzzer.
set(CFGREAD ${ROOT}/host/tools/cfgread)
add_executable(cfgread_fuzzer ${CFGREAD}/fuzz/cfgread_fuzz.cpp ${CFGREAD}/cfgread.cpp)
target_include_directories(cfgread_fuzzer PRIVATE ${CFGREAD})
