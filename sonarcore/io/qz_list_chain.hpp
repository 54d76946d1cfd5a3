// Shared by the datalist and imagelist walks: the chain of nested lists.
#pragma once

#include <cstdio>

namespace qz {

// Sets *depth to the depth of the innermost list and, when `print`, shows
// each list of the chain not shown before, outermost first.
template <typename List>
void walk_chain(List *list, List *List::*inner, bool print, int *depth) {
    for (; list != nullptr; list = list->*inner) {
        *depth = list->recursion;
        if (print && !list->printed) {
            std::fprintf(stderr, "<%2.2d> ", list->recursion);
            for (int i = 0; i < list->recursion; ++i) std::fputc('\t', stderr);
            std::fprintf(stderr, "%s\n", list->path);
            list->printed = 1;
        }
    }
}

}  // namespace qz
