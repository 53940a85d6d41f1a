# -DMORVIC_SANITIZE=ON compiles everything (the app, the libraries, the tests and the benchmarks)
# with AddressSanitizer and UndefinedBehaviorSanitizer, for a build folder of its own. Undefined
# behaviour stops the program at its first report, so a test that meets any fails rather than
# printing a line nobody reads; docs/build.md says how to run the suite with it. -O1 keeps the
# reports' stacks whole and compiles the instrumented units faster than -O2.
option(MORVIC_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(MORVIC_SANITIZE)
  set(MORVIC_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${MORVIC_SANITIZER_FLAGS} -O1)
  add_link_options(${MORVIC_SANITIZER_FLAGS})
endif()
