# The editor dialog and the Times page's relay events (the event list, the
# grid's part of the page and its pop-up menu), built into the editor's library.
target_sources(svxmethodeditor PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HSEvents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EventGridMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditorMessageHook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreTransfer.cpp)
target_link_libraries(svxmethodeditor PUBLIC svxui)
# The tests drive the grid stand-in.
add_dependencies(svxmethodeditor SVXSpreadGrid)
target_compile_definitions(svxmethodeditor INTERFACE SVX_SPREADGRID_PATH="$<TARGET_FILE:SVXSpreadGrid>")
