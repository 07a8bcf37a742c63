// SPDX-License-Identifier: MIT
// The input products hexmoor reads, one row each: what a front end shows of a product and what a
// run needs to read it. Every product is a wing of its own (products/<name>/) that this table
// knows only through the wing's entry header; a new product is a wing and a row, and retiring one
// removes both.
#pragma once

#include "network/product_folder.h"
#include "network/product_input.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
class TProductReader;

// The product the input folder holds. Detect: the run finds out (a folder holding two products
// is then refused).
enum class TInputProduct : std::uint8_t
{
    Detect = 0,
    Highways = 1,
    Ngd = 2
};

// One input product: everything a front end or the run needs to know of it.
struct TInputProductInfo
{
    TInputProduct Product;
    std::string_view CommandName; // "highways", "ngd"
    std::string_view Caption;     // "OS MasterMap Highways Network"
    std::string_view FilesHint;   // what of a folder shows the product: "files (*.gml.gz)"
    // Whether a folder holds the product.
    bool (*Identify)(const std::string& Folder);
    // The reader of the product in Input.InputFolder. Throws EInputFileError naming the folder
    // when it holds no road links of the product.
    std::unique_ptr<TProductReader> (*CreateReader)(const TProductInput& Input);
    // The options the product's files in a folder cannot fill (see UnfillableOptions).
    TUnfillableOptions (*Unfillable)(const std::string& InputFolder);
    // The files a run with the default options reads in a folder, stage by stage, and the
    // folder's change folders and speed tables; nothing is converted. Throws EInputFileError, as
    // CreateReader does, when the folder holds no road links of the product.
    TProductFolder (*Describe)(const std::string& InputFolder);
    // The files of its own a run of the product writes beside the layer.
    std::span<const std::string_view> OwnFiles;
};

// Every product a folder may hold, in ordinal order (Detect is none of them). The first is read
// when a folder shows none: its reader then names what it looked for.
std::span<const TInputProductInfo> InputProducts();
const TInputProductInfo& InputProductInfo(TInputProduct Product);
// The product whose command-line name is Name (letter case ignored); none when no product has it.
std::optional<TInputProduct> InputProductByName(std::string_view Name);

// The products InputFolder holds, in ordinal order.
std::vector<TInputProduct> ProductsInFolder(const std::string& InputFolder);

// What InputFolder's files of Product cannot fill; nothing for Detect. Nothing is read beyond a
// table's header. A folder the run would refuse (no road link table, a table twice, a file that is
// no table) leaves every option fillable: the run names the fault.
TUnfillableOptions UnfillableOptions(const std::string& InputFolder, TInputProduct Product);

// "; no <caption> <files hint> either" for every product but Product: added to the refusal of a
// folder that showed no product at all, as none of the others was found there either.
std::string OtherProductsNotFound(TInputProduct Product);

// The files of their own that the other products write: a run of Product retires those of an
// earlier run, as they name records of a layer they do not belong to.
std::vector<std::string_view> OtherProductsFiles(TInputProduct Product);
} // namespace hexmoor
