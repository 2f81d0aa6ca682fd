# Fails unless the DLL is a 32-bit i386 DLL exporting only CreateInstance (ordinal 1, the table's
# only slot), importing only the expected functions of msvcrt.dll and kernel32.dll, and carrying
# a version resource.
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND llvm-readobj-14 --file-headers --coff-exports --coff-imports --coff-resources ${DLL}
  OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "llvm-readobj failed on ${DLL}")
endif()
set(problems "")
if(NOT dump MATCHES "Machine: IMAGE_FILE_MACHINE_I386" OR NOT dump MATCHES "IMAGE_FILE_DLL")
  string(APPEND problems "not a 32-bit i386 DLL\n")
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
set(allowed_msvcrt malloc free strchr _purecall ??2@YAPAXI@Z ??3@YAXPAX@Z)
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

if(problems)
  message(FATAL_ERROR "${DLL}:\n${problems}")
endif()
message(STATUS "${DLL}: exports ${named}; imports are msvcrt.dll and kernel32.dll only; version resource present")
