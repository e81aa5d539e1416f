# Firmware programs: the same sources build an ARM image (NAME.elf/.hex/.bin/
# .map with a size report) and, on the host, a shared object the virtual
# board loads.
set(FIRMWARE_CXX_FLAGS -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections -Wall -Wextra -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang knows no execution character set but UTF-8: only the fuzz build uses
  # it, where screen texts keep their UTF-8 bytes.
else()
  list(APPEND FIRMWARE_CXX_FLAGS -fexec-charset=CP1251)
endif()
# Host objects are linked with --no-undefined, except where clang's sanitizer
# runtime (linked into the executable only) leaves them references to it.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (BOARD_SANITIZE OR BOARD_FUZZ))
  set(FIRMWARE_NO_UNDEFINED)
else()
  set(FIRMWARE_NO_UNDEFINED -Wl,--no-undefined)
endif()

# NO_PRINTF_FLOAT: a program that prints no numbers leaves newlib's floating-point printf out.
# NOP_PASS "cycles fetches instructions": one pass of the program's NOP loop on the chip, when it is not
# delay()'s (the host engine charges each NOP that).
function(add_firmware name)
  cmake_parse_arguments(FW "NO_PRINTF_FLOAT" "NOP_PASS" "SOURCES;INCLUDES;DEFINES" ${ARGN})
  if(BOARD_TARGET_ARM)
    add_executable(${name} ${FW_SOURCES})
    set_target_properties(${name} PROPERTIES SUFFIX ".elf")
    target_link_libraries(${name} PRIVATE chip_target chip_target_startup)
    target_link_options(${name} PRIVATE
      -T${PROJECT_SOURCE_DIR}/chip/target/mdr1986ve1t.ld
      -Wl,--gc-sections -Wl,-Map=$<TARGET_FILE_DIR:${name}>/${name}.map)
    if(NOT FW_NO_PRINTF_FLOAT)
      target_link_options(${name} PRIVATE -u _printf_float)
    endif()
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/chip/target/mdr1986ve1t.ld)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:${name}> $<TARGET_FILE_DIR:${name}>/${name}.hex
      COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> $<TARGET_FILE_DIR:${name}>/${name}.bin
      COMMAND ${CMAKE_COMMAND} -DSIZE=${CMAKE_SIZE} -DELF=$<TARGET_FILE:${name}> -DNAME=${name}
              -P ${PROJECT_SOURCE_DIR}/cmake/size_report.cmake
      VERBATIM)
  else()
    add_library(${name} SHARED ${FW_SOURCES})
    if(FW_NOP_PASS)
      string(REPLACE " " ", " nop_pass "${FW_NOP_PASS}")
      file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_nop_pass.cpp CONTENT
           "#include \"chip_host.h\"\nextern \"C\" const ChipHostNopPass chip_host_nop_pass = {${nop_pass}};\n")
      target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_nop_pass.cpp)
    endif()
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
    target_link_libraries(${name} PRIVATE chip_host chip_host_startup)
    # Calls inside the program bind to the program itself, never to the board's own symbols.
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,-z,now -Wl,-z,relro ${FIRMWARE_NO_UNDEFINED})
  endif()
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${FIRMWARE_CXX_FLAGS}>)
  target_include_directories(${name} PRIVATE ${FW_INCLUDES})
  target_compile_definitions(${name} PRIVATE ${FW_DEFINES})
endfunction()
