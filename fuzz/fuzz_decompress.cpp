// SPDX-License-Identifier: MIT
// DecompressToBuffer on arbitrary file content: it either fills the buffer or throws
// EDecompressError naming the file; never a crash, a hang or a read outside the input.
#include "fuzz_support.h"
#include "products/highways/gzip_reader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static hexmoor::TByteBuffer Buffer; // reused like a run reuses it, so growth paths are hit
    const std::string Path = fuzzing::Scratch().Write("input.gml.gz", Data, Size);
    try
    {
        hexmoor::DecompressToBuffer(Path, Buffer);
        if (Buffer.Size > Buffer.Storage.size() || Buffer.Position != 0)
            std::abort();
    }
    catch (const hexmoor::EDecompressError& Error)
    {
        if (std::string_view(Error.what()).substr(0, Path.size()) != Path)
            std::abort(); // the message must start with the file's path
    }
    return 0;
}
