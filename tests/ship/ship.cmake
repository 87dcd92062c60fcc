# The shipping tests run the built programs as a player or a packager would: each is a shell script.
set(_ship ${CMAKE_CURRENT_LIST_DIR})
add_test(NAME ship.versions COMMAND ${_ship}/versions.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(ship.versions PROPERTIES TIMEOUT 120)
