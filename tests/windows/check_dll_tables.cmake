# Fails unless the DLL is a DLL for ARCH (x86: i386, x64: AMD64) exporting only CreateInstance
# (ordinal 1, the table's only slot), importing only the expected functions of msvcrt.dll and
# kernel32.dll, and carrying a version resource; on x64 also unless its code stays off the x87
# unit. Usage: cmake -DDLL=... -DARCH=x86|x64 -P this
cmake_minimum_required(VERSION 3.20)
# The runtime's operator new and delete carry the pointer size in their decorated names.
if(ARCH STREQUAL "x64")
  set(machine AMD64)
  set(allowed_msvcrt malloc free strchr _purecall ??2@YAPEAX_K@Z ??3@YAXPEAX@Z)
elseif(ARCH STREQUAL "x86")
  set(machine I386)
  set(allowed_msvcrt malloc free strchr _purecall ??2@YAPAXI@Z ??3@YAXPAX@Z)
else()
  message(FATAL_ERROR "ARCH must be x86 or x64, not '${ARCH}'")
endif()
execute_process(COMMAND llvm-readobj-19 --file-headers --coff-exports --coff-imports --coff-resources ${DLL}
  OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "llvm-readobj failed on ${DLL}")
endif()
set(problems "")
if(NOT dump MATCHES "Machine: IMAGE_FILE_MACHINE_${machine}" OR NOT dump MATCHES "IMAGE_FILE_DLL")
  string(APPEND problems "not a DLL for ${machine}\n")
endif()

# Exports: exactly one, CreateInstance at ordinal 1, and no other slot in the table.
string(REGEX MATCHALL "Export {[^}]*}" exports "${dump}")
set(named "")
foreach(export IN LISTS exports)
  if(export MATCHES "Ordinal: ([0-9]+)[^}]*Name: ([^\n]*)")
    list(APPEND named "${CMAKE_MATCH_2}@${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT named STREQUAL "CreateInstance@1")
  string(APPEND problems "exports are '${named}', expected only CreateInstance@1\n")
endif()

# Imports: only these DLLs and functions.
set(allowed_kernel32 DisableThreadLibraryCalls)
string(REGEX MATCHALL "Import {[^}]*}" imports "${dump}")
foreach(import IN LISTS imports)
  string(REGEX MATCH "Name: ([^\n]+)" _ "${import}")
  string(TOLOWER "${CMAKE_MATCH_1}" dll)
  string(REGEX MATCHALL "Symbol: [^ \n]+" symbols "${import}")
  if(dll STREQUAL "msvcrt.dll")
    set(allowed ${allowed_msvcrt})
  elseif(dll STREQUAL "kernel32.dll")
    set(allowed ${allowed_kernel32})
  else()
    string(APPEND problems "imports from ${dll}\n")
    continue()
  endif()
  foreach(symbol IN LISTS symbols)
    string(REPLACE "Symbol: " "" symbol "${symbol}")
    if(NOT symbol IN_LIST allowed)
      string(APPEND problems "imports ${symbol} from ${dll}\n")
    endif()
  endforeach()
endforeach()

# The version resource that a file's properties show.
if(NOT dump MATCHES "Type: VERSIONINFO")
  string(APPEND problems "no version resource\n")
endif()
# Searched as one text: bytes before the resource (the green table among them) can run into its
# first string.
file(STRINGS ${DLL} texts ENCODING UTF-16LE)
foreach(expected "Tarnvik blue colour filter plug-in" "ProductName" "FileVersion")
  string(FIND "${texts}" "${expected}" found)
  if(found LESS 0)
    string(APPEND problems "version resource lacks '${expected}'\n")
  endif()
endforeach()

# On x64 the module keeps only MXCSR's rounding mode, which holds only while no code of its own
# uses the x87 unit (every x86 mnemonic that starts with f is an x87 one).
if(ARCH STREQUAL "x64")
  execute_process(COMMAND llvm-objdump-19 -d --no-show-raw-insn ${DLL} OUTPUT_VARIABLE code RESULT_VARIABLE rc)
  string(REGEX MATCH "\t(f[a-z0-9]*)[\t\n]" x87 "${code}")
  set(x87 "${CMAKE_MATCH_1}")
  if(NOT rc EQUAL 0 OR NOT code MATCHES "\tret")
    string(APPEND problems "llvm-objdump could not disassemble it\n")
  elseif(x87)
    string(APPEND problems "uses the x87 unit (${x87}), whose rounding mode it does not set\n")
  endif()
endif()

if(problems)
  message(FATAL_ERROR "${DLL}:\n${problems}")
endif()
message(STATUS "${DLL}: exports ${named}; imports are msvcrt.dll and kernel32.dll only; version resource present")
