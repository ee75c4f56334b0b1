# The Times page's relay-event list, built into the editor's library.
target_sources(svxmethodeditor PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HSEvents.cpp)
