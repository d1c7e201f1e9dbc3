// SPDX-License-Identifier: MIT
// libUEMF, which assembles the EMF and WMF records, opened at the first metafile
// written or read (LazyLibrary.h): most runs write none. Every function of it the
// platform calls is in this table; one missing here fails the build by name.
#pragma once

#include <uemf.h>
#include <uwmf.h>

#include "LazyLibrary.h"

// Lists libUEMF functions once, as an X-macro: whoever expands it passes a macro X, which is
// applied to each name in turn. TESSMARU_LAZY_TABLE takes the list to make the UemfTable type, and
// uemf() gives the rest of the platform access to that table. The names are the library's exported
// C symbols and must be spelled exactly as in its headers. A new function is added as one more
// X(...) entry, and every line but the last must end in a backslash, or the list stops there.
#define TESSMARU_UEMF_FUNCTIONS(X)                                                                                          \
    X(U_EMRBEGINPATH_set)                                                                                                   \
    X(U_EMRENDPATH_set)                                                                                                     \
    X(U_EMREOF_set)                                                                                                         \
    X(U_EMREXTTEXTOUTW_set)                                                                                                 \
    X(U_EMRFILLPATH_set)                                                                                                    \
    X(U_EMRHEADER_set)                                                                                                      \
    X(U_EMRPOLYPOLYGON16_set)                                                                                               \
    X(U_EMRPOLYPOLYGON_set)                                                                                                 \
    X(U_EMRSETBKMODE_set)                                                                                                   \
    X(U_EMRSETPOLYFILLMODE_set) X(U_EMRSETTEXTALIGN_set) X(U_EMRSETTEXTCOLOR_set) X(U_FONT_set) X(U_PEN_set)                \
        X(U_WLOGBRUSH_set) X(U_WMREOF_set) X(U_WMREXTTEXTOUT_set) X(U_WMRHEADER_set) X(U_WMRPOLYPOLYGON_set)                \
            X(U_WMRRECSAFE_get) X(U_WMRSETBKMODE_set) X(U_WMRSETMAPMODE_set) X(U_WMRSETPOLYFILLMODE_set)                    \
                X(U_WMRSETTEXTALIGN_set) X(U_WMRSETTEXTCOLOR_set) X(U_WMRSETWINDOWEXT_get) X(U_WMRSETWINDOWEXT_set)         \
                    X(U_WMRSETWINDOWORG_set) X(U_wmr_size) X(colorref3_set) X(createbrushindirect_set) X(deleteobject_set)  \
                        X(emf_htable_create) X(emf_htable_free) X(emrtext_set) X(extcreatefontindirectw_set)                \
                            X(logbrush_set) X(logfont_set) X(selectobject_set) X(wcreatebrushindirect_set)                  \
                                X(wcreatefontindirect_set) X(wcreatepenindirect_set) X(wdeleteobject_set)                   \
                                    X(wmf_htable_create) X(wmf_htable_free) X(wselectobject_set)
// The name carries the .0 of the runtime library, so the unversioned link that comes with
// development packages is not needed. The table is declared outside the namespace, where uemf()
// still finds it by ordinary lookup.
TESSMARU_LAZY_TABLE(UemfTable, "libuemf.so.0", "EMF and WMF files", TESSMARU_UEMF_FUNCTIONS)

namespace tessmaru {
// Inline, so that several source files can include this header without defining the function
// twice.
inline const UemfTable& uemf() { return LibraryTable<UemfTable>(); }
} // namespace tessmaru
