# The method pages (Temperatures, Times fields, Options, Pneumatics), built
# into the editor's library over the window layer.
target_sources(svxmethodeditor PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HSPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageTemplates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PneumaticsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TemperaturesPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimesPage.cpp)

