// SPDX-License-Identifier: MIT
// The product table: names, what a folder shows of each product, and the files of a product's own
// that a run of another product retires.
#include "products/product_table.h"
#include "test_support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

using namespace hexmoor;
using test_support::TTempFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
// Missing parent folders are created first, so a path inside a subfolder such as COU1 can be
// written; the file then holds the single character x.
void Touch(const std::filesystem::path& Path)
{
    std::filesystem::create_directories(Path.parent_path());
    std::ofstream(Path) << "x";
}
} // namespace

TEST(ProductTable, OneRowPerProductFoundByItsCommandNameInAnyLetterCase)
{
    // The table has exactly two rows, and the address InputProductInfo returns for each product is
    // the row itself, so lookups hand back references into the one table.
    ASSERT_EQ(InputProducts().size(), 2U);
    for (const TInputProductInfo& Row : InputProducts())
    {
        EXPECT_EQ(&InputProductInfo(Row.Product), &Row);
        EXPECT_EQ(InputProductByName(Row.CommandName), Row.Product);
    }
    // Lookup by name ignores letter case, as "NGD" and "Highways" show, but needs the whole name:
    // "ngd2", with an extra character, and the empty name both give nullopt.
    EXPECT_EQ(InputProductByName("NGD"), TInputProduct::Ngd);
    EXPECT_EQ(InputProductByName("Highways"), TInputProduct::Highways);
    EXPECT_EQ(InputProductByName("ngd2"), std::nullopt);
    EXPECT_EQ(InputProductByName(""), std::nullopt);
}

TEST(ProductTable, AFolderShowsEveryProductItHolds)
{
    TTempFolder Empty("products_none");
    EXPECT_THAT(ProductsInFolder(Empty.Folder()), IsEmpty());

    TTempFolder Change("products_cou");
    // The Highways file is found even though it lies one folder down, inside COU1.
    Touch(Change / "COU1/H_Roads_RoadLink_COU_001.gml.gz");
    EXPECT_THAT(ProductsInFolder(Change.Folder()), ElementsAre(TInputProduct::Highways));

    TTempFolder Tables("products_ngd");
    Touch(Tables / "TRN_NTWK_ROADLINK.csv");
    EXPECT_THAT(ProductsInFolder(Tables.Folder()), ElementsAre(TInputProduct::Ngd));

    TTempFolder Both("products_both");
    // The NGD table is recognised in lower case and as .gpkg as well as .csv; Highways still comes
    // first in the result although the NGD file was made first.
    Touch(Both / "trn_ntwk_roadlink.gpkg");
    Touch(Both / "H_Roads_RoadLink_FULL_001.gml.gz");
    EXPECT_THAT(ProductsInFolder(Both.Folder()),
                ElementsAre(TInputProduct::Highways, TInputProduct::Ngd));
}

TEST(ProductTable, ARunRetiresTheOwnFilesOfTheOtherProducts)
{
    // Ngd owns identifiers.csv, so a Highways run retires it, while a Ngd run retires nothing.
    EXPECT_THAT(OtherProductsFiles(TInputProduct::Highways), ElementsAre("identifiers.csv"));
    EXPECT_THAT(OtherProductsFiles(TInputProduct::Ngd), IsEmpty());
    EXPECT_THAT(InputProductInfo(TInputProduct::Ngd).OwnFiles, ElementsAre("identifiers.csv"));
}
