// Shared by the datalist and imagelist walks: the chain of nested lists.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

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

// Allocates a cleared list record and opens `path` on it for reading; a
// name longer than max_name, a folder or a file that cannot be opened is
// error 2.
template <typename List>
int open_list_file(int verbose, const char *path, std::size_t max_name, List **out, int *error) {
    if (path == nullptr || std::strlen(path) > max_name) {
        *error = QZ_ERROR_OPEN_FAIL;
        return QZ_FAILURE;
    }
    List *list = nullptr;
    const int status = QZ_MALLOCD(verbose, sizeof(List), &list, error);
    if (status != QZ_SUCCESS) return status;
    std::memset(list, 0, sizeof *list);
    // A folder opens for reading but holds no lines: it is no list.
    struct stat st {};
    if (!(::stat(path, &st) == 0 && S_ISDIR(st.st_mode))) list->fp = std::fopen(path, "r");
    if (list->fp == nullptr) {
        int err = QZ_ERROR_NONE;
        QZ_FREED(verbose, &list, &err);
        *error = QZ_ERROR_OPEN_FAIL;
        return QZ_FAILURE;
    }
    list->open = 1;
    *out = list;
    return QZ_SUCCESS;
}

}  // namespace qz
