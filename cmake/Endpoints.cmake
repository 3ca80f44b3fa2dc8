# The web addresses, the support mail and the About credits are settings of the build. The defaults
# lie under the reserved .example domain, so a build nobody configured never reaches a real host.
#   cmake -DVELMO_UPDATE_SERVER=https://update.example.org ...

set(VELMO_MAKER_SITE "https://www.corvina.example/" CACHE STRING
    "Maker's home page (Help > Corvina online...)")
set(VELMO_AUTHOR_SITE "https://www.quilby.example/" CACHE STRING
    "Author's personal page (Help > Quilby online...)")
set(VELMO_UPDATE_SERVER "https://update.corvina.example" CACHE STRING
    "Server that answers the update check, without path (Help > Check for update...)")
set(VELMO_SUPPORT_MAIL "support@corvina.example" CACHE STRING
    "Technical support mail address (Help > Technical Support...)")

set(VELMO_CREDIT_AUTHOR "Quilby" CACHE STRING "About box: author's nickname")
set(VELMO_CREDIT_AUTHOR_MAIL "quilby@corvina.example" CACHE STRING "About box: author's mail address")
set(VELMO_CREDIT_COORDINATOR "Coordinator" CACHE STRING "About box: group coordinator's nickname")
set(VELMO_CREDIT_COORDINATOR_MAIL "coordinator@corvina.example" CACHE STRING
    "About box: group coordinator's mail address")
foreach(n 1 2 3)
  set(VELMO_CREDIT_CONTRIBUTOR${n} "Contributor${n}" CACHE STRING "About box: contributor ${n}'s nickname")
  set(VELMO_CREDIT_CONTRIBUTOR${n}_MAIL "contributor${n}@corvina.example" CACHE STRING
      "About box: contributor ${n}'s mail address")
endforeach()

# The values reach the code as C string literals in a header of the build tree.
function(velmo_c_string_literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

foreach(setting MAKER_SITE AUTHOR_SITE UPDATE_SERVER SUPPORT_MAIL CREDIT_AUTHOR CREDIT_AUTHOR_MAIL
                CREDIT_COORDINATOR CREDIT_COORDINATOR_MAIL CREDIT_CONTRIBUTOR1 CREDIT_CONTRIBUTOR1_MAIL
                CREDIT_CONTRIBUTOR2 CREDIT_CONTRIBUTOR2_MAIL CREDIT_CONTRIBUTOR3 CREDIT_CONTRIBUTOR3_MAIL)
  velmo_c_string_literal(VELMO_${setting}_LITERAL "${VELMO_${setting}}")
endforeach()

set(VELMO_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VelmoEndpoints.h.in
               ${VELMO_GENERATED_INCLUDE_DIR}/VelmoEndpoints.h @ONLY)
include_directories(${VELMO_GENERATED_INCLUDE_DIR})
