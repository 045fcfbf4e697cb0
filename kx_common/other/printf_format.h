// The printf format check of our narrow formatting functions. mingw's "printf" archetype is
// Microsoft's runtime, which refuses "%zu" and "%lld"; the Windows build formats with the C99
// functions (__USE_MINGW_ANSI_STDIO), whose archetype is gnu_printf. clang knows only "printf".
#pragma once

#ifdef __MINGW32__
#define KX_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define KX_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#endif
