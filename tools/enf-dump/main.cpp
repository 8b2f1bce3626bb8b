// enf-dump FILE [--rewrite OUT]
//
// Prints an ENF file as text: the header tables, then every score part, page, system and staff
// with each record by tag and its stored fields, in file order. Files of older versions are
// shown as the reader converts them. With --rewrite the score is written to OUT as the current
// version, so a file can be round-tripped from outside the program.
//
// Records of unknown kinds are dropped with a note on standard error. Exit status 0 on success,
// 1 when the file cannot be read or written, 2 on bad arguments.
#include <cstdio>
#include <cstring>
#include <string>

#include "document/enf/enf_dump.h"
#include "document/enf/enf_files.h"

using namespace document::enf;

namespace {

const char* statusText(EnfReadStatus status) {
    switch (status) {
        case EnfReadStatus::Ok: return "read";
        case EnfReadStatus::CannotOpen: return "cannot open the file";
        case EnfReadStatus::BadMagic: return "not an ENF file";
        case EnfReadStatus::BadVersion: return "unsupported ENF version";
        case EnfReadStatus::Corrupted: return "file corrupted";
        case EnfReadStatus::Truncated: return "file ends unexpectedly";
        case EnfReadStatus::StaffFull: return "a staff outgrows the largest staff block";
        case EnfReadStatus::Refused: return "stopped at an unknown record";
        case EnfReadStatus::OutOfMemory: return "out of memory";
    }
    return "failed";
}

}  // namespace

int main(int argc, char** argv) {
    const char* in = nullptr;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rewrite") == 0 && i + 1 < argc) out = argv[++i];
        else if (!in && argv[i][0] != '-') in = argv[i];
        else in = nullptr, i = argc;
    }
    if (!in) {
        std::fprintf(stderr, "usage: enf-dump FILE [--rewrite OUT]\n");
        return 2;
    }

    EnfReadOptions options;
    options.continueAfterUnknownChunk = [](store::TagWord tag) {
        const char letters[5] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24), 0};
        std::fprintf(stderr, "enf-dump: dropped a record of unknown kind '%s'\n", letters);
        return true;
    };
    EnfLoad load = loadEnfFile(in, options);
    if (!load.result) {
        std::fprintf(stderr, "enf-dump: %s: %s%s%s\n", in, statusText(load.result.status),
                     load.result.detail.empty() ? "" : ": ", load.result.detail.c_str());
        return 1;
    }
    std::fputs(dumpEnf(load.result, *load.ctx).c_str(), stdout);

    if (out) {
        EnfWriteOptions writeOptions;
        writeOptions.unknownChunkSaved = [](store::TagWord) {};
        const EnfWriteResult written = saveEnfFile(out, *load.ctx, load.result.tables, writeOptions);
        if (!written) {
            std::fprintf(stderr, "enf-dump: %s: %s\n", out, written.error.c_str());
            return 1;
        }
    }
    return 0;
}
