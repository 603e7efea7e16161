// What the batch needs to know of the FITS writer beyond convert.h.
#pragma once

/// True when CFITSIO may be called from several threads at once (it was
/// built thread-safe), unless a test pretends otherwise.
bool FitsLibraryIsThreadSafe();
