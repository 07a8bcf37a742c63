// SPDX-License-Identifier: MIT
// What an input folder holds, told without converting it: the products found, the files each
// stage of a run would read with their sizes, the change folders, the speed tables and the options
// the folder can fill. The window's product label and "hexmoor inspect" show it.
#pragma once

#include "network/product_folder.h"
#include "network/product_input.h"
#include "products/product_table.h"

#include <string>
#include <vector>

namespace hexmoor
{
// One product of the folder. Paths are relative to the input folder ("COU1/name.csv"), change
// folders too ("COU1/").
struct TInspectedProduct
{
    TInputProduct Product;
    TProductFolder Files;
    TUnfillableOptions Unfillable; // the options its files cannot fill, with the reason
};

// Every product InputFolder holds, in the product table's order; a folder that holds two shows
// both (a run then needs the product chosen). Throws EInputFileError when InputFolder is no
// folder, when it holds no product (naming the files of every product, as a run does), and where
// the run would refuse the product's files (naming the file).
std::vector<TInspectedProduct> InspectFolder(const std::string& InputFolder);
} // namespace hexmoor
