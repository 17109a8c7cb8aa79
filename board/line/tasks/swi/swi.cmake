# The switch APIs' wire records (one codec, shared by "$swi" and the host library qzswiapi).
add_library(swi_wire INTERFACE)
target_include_directories(swi_wire INTERFACE ${CMAKE_CURRENT_LIST_DIR}/wire)
target_link_libraries(rko_line PUBLIC swi_wire)
