# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build.
if(RECOVERY_SANITIZE)
  # -O1 keeps the instrumented tests quick; line tables are enough for the
  # sanitizers' reports.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
      -O1 -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()

# libFuzzer is available when the compiler is clang.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(RECOVERY_LIBFUZZER ON)
else()
  set(RECOVERY_LIBFUZZER OFF)
endif()
