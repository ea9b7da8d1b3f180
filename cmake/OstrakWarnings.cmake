# SPDX-License-Identifier: MIT
# Warnings are errors in every build; targets opt in with ostrak_warnings().
function(ostrak_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
