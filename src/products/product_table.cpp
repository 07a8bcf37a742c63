// SPDX-License-Identifier: MIT
// The rows of the product table and what is asked of them: look-ups by name, the products a folder
// shows, the options a product cannot fill, and the files of the other products' own.
#include "products/product_table.h"

#include "products/highways/highways_product.h"
#include "products/ngd/ngd_product.h"
#include "support/command_names.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace hexmoor
{
namespace
{
// Only NGD runs write a file of their own; the Highways row has none.
constexpr std::string_view NgdFiles[] = {NgdIdentifierFileName};

constexpr std::array<TInputProductInfo, 2> Products{{
    {TInputProduct::Highways,
     "highways",
     HighwaysProductName,
     HighwaysFilesHint,
     &HoldsHighwaysFiles,
     &CreateHighwaysReader,
     &UnfillableHighwaysOptions,
     &DescribeHighwaysFolder,
     {}},
    {TInputProduct::Ngd, "ngd", NgdProductName, NgdFilesHint, &HoldsNgdTables, &CreateNgdReader,
     &UnfillableNgdOptions, &DescribeNgdFolder, NgdFiles},
}};
// Row k holds the product of ordinal k + 1 (row 1 is Ngd, 2), which InputProductInfo relies on to
// index the rows; a row out of order stops the build.
static_assert(std::all_of(Products.begin(), Products.end(),
                          [](const TInputProductInfo& Row)
                          { return &Row - Products.data() + 1 == static_cast<long>(Row.Product); }),
              "one row per product, in ordinal order after Detect");
} // namespace

std::span<const TInputProductInfo> InputProducts()
{
    return Products;
}

const TInputProductInfo& InputProductInfo(TInputProduct Product)
{
    // Detect gives 0 - 1, which wraps to the largest size_t, so at() throws std::out_of_range.
    return Products.at(static_cast<std::size_t>(Product) - 1);
}

std::optional<TInputProduct> InputProductByName(std::string_view Name)
{
    // Letter case is ignored, so "NGD" gives Ngd.
    return ByCommandName(InputProducts(), &TInputProductInfo::Product, Name);
}

std::vector<TInputProduct> ProductsInFolder(const std::string& InputFolder)
{
    std::vector<TInputProduct> Found;
    // Every row's Identify is called, so a folder holding both products yields both, in row order.
    for (const TInputProductInfo& Row : Products)
        if (Row.Identify(InputFolder))
            Found.push_back(Row.Product);
    return Found;
}

TUnfillableOptions UnfillableOptions(const std::string& InputFolder, TInputProduct Product)
{
    // Detect matches no row and gets the default TUnfillableOptions.
    for (const TInputProductInfo& Row : Products)
        if (Row.Product == Product)
            return Row.Unfillable(InputFolder);
    return {};
}

std::string OtherProductsNotFound(TInputProduct Product)
{
    std::string Text;
    // For Detect every product is named, as none equals it.
    for (const TInputProductInfo& Other : Products)
        if (Other.Product != Product)
            Text += "; no " + std::string(Other.Caption) + " " + std::string(Other.FilesHint) +
                    " either";
    return Text;
}

std::vector<std::string_view> OtherProductsFiles(TInputProduct Product)
{
    // Detect owns no files, so every product's files are listed; testing it first keeps
    // InputProductInfo from throwing.
    const std::span<const std::string_view> Own = Product == TInputProduct::Detect
                                                      ? std::span<const std::string_view>()
                                                      : InputProductInfo(Product).OwnFiles;
    std::vector<std::string_view> Files;
    // A file is listed once, in row order, and never when Product writes it too: for Highways this
    // gives the NGD identifier file, for Ngd nothing.
    for (const TInputProductInfo& Row : Products)
        for (const std::string_view File : Row.OwnFiles)
            if (std::find(Own.begin(), Own.end(), File) == Own.end() &&
                std::find(Files.begin(), Files.end(), File) == Files.end())
                Files.push_back(File);
    return Files;
}
} // namespace hexmoor
