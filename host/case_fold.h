// The platform's part of the text conversions: the case mapping of one wide unit.
#pragma once

namespace host {

// The simple uppercase form of one wide unit, as Windows maps file names; a unit that is half of
// a UTF-16 pair is its own form.
wchar_t fold_char(wchar_t c);

}  // namespace host
