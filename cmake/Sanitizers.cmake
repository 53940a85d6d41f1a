# -DMORVIC_SANITIZE=ON compiles everything (the app, the libraries, the tests and the benchmarks)
# with AddressSanitizer and UndefinedBehaviorSanitizer, for a build folder of its own. Undefined
# behaviour stops the program at its first report, so a test that meets any fails rather than
# printing a line nobody reads; docs/build.md says how to run the suite with it. -O1 keeps the
# reports' stacks whole and compiles the instrumented units faster than -O2. The dynamic-type
# check (vptr) is left out: it needs the type information of every polymorphic class a call
# goes through, and the system's shader compiler library is built without it, so the app
# would not link.
option(MORVIC_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(MORVIC_SANITIZE)
  set(MORVIC_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${MORVIC_SANITIZER_FLAGS} -O1)
  add_link_options(${MORVIC_SANITIZER_FLAGS})
endif()
