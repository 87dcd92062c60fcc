# The shipping tests run the built programs as a player or a packager would: each is a shell script.
set(_ship ${CMAKE_CURRENT_LIST_DIR})
add_test(NAME ship.versions COMMAND ${_ship}/versions.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(ship.versions PROPERTIES TIMEOUT 120)

# The demo, built once for the package and the bundle tests (building its pictures takes minutes).
set(_ship_demo ${PROJECT_BINARY_DIR}/ship-demo)
add_test(NAME ship.demo COMMAND ${_ship}/demo.sh ${PROJECT_BINARY_DIR} ${_ship_demo})
set_tests_properties(ship.demo PROPERTIES FIXTURES_SETUP ship_demo TIMEOUT 1200)

# Installs the package into this machine (root; skipped elsewhere, failing on CI when it cannot run).
add_test(NAME ship.package COMMAND ${_ship}/package.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${_ship_demo})
set_tests_properties(ship.package PROPERTIES FIXTURES_REQUIRED ship_demo SKIP_RETURN_CODE 77 TIMEOUT 1500
                     RESOURCE_LOCK system_packages)

# The game bundle of the demo, played with the build folder hidden (a private mount where root may).
add_test(NAME ship.bundle COMMAND ${_ship}/bundle.sh ${PROJECT_BINARY_DIR} ${_ship_demo} ${PROJECT_SOURCE_DIR})
set_tests_properties(ship.bundle PROPERTIES FIXTURES_REQUIRED ship_demo SKIP_RETURN_CODE 77 TIMEOUT 1500)
