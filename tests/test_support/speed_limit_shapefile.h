// SPDX-License-Identifier: MIT
// Speed limit shapefiles written with shapelib (an independent writer) the way they are
// delivered: a PolyLineZ per road link and an attribute table with the link's TOID and its limit.
#pragma once

#include <shapefil.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support
{
struct TSpeedLimitRow
{
    std::string Id;    // Os_link_id, "osgb" + TOID
    std::string Speed; // as stored; "" writes a null value
    bool Deleted = false;
};

// How the table declares its fields.
struct TSpeedLimitFields
{
    std::string IdName = "Os_link_id";
    std::string SpeedName = "Speed";
    DBFFieldType SpeedType = FTInteger; // FTDouble and FTString hold other texts
    int SpeedWidth = 4;
    int SpeedDecimals = 0;
};

// Writes Base + ".shp", ".shx" and ".dbf" with one record per row.
inline void WriteSpeedLimitShapefile(const std::string& Base,
                                     const std::vector<TSpeedLimitRow>& Rows,
                                     const TSpeedLimitFields& Fields = {})
{
    SHPHandle Shapes = SHPCreate(Base.c_str(), SHPT_ARCZ);
    DBFHandle Table = DBFCreate(Base.c_str());
    if (Shapes == nullptr || Table == nullptr)
        throw std::runtime_error("shapelib cannot create " + Base);
    const int IdField = DBFAddField(Table, Fields.IdName.c_str(), FTString, 20, 0);
    const int SpeedField = DBFAddField(Table, Fields.SpeedName.c_str(), Fields.SpeedType,
                                       Fields.SpeedWidth, Fields.SpeedDecimals);
    bool Written = IdField >= 0 && SpeedField >= 0;
    for (int Record = 0; Record < static_cast<int>(Rows.size()); ++Record)
    {
        const TSpeedLimitRow& Row = Rows[static_cast<std::size_t>(Record)];
        const double X[] = {290000.0 + Record, 290010.0 + Record};
        const double Y[] = {91000.0, 91005.0};
        const double Z[] = {12.5, 13.0};
        SHPObject* Line = SHPCreateSimpleObject(SHPT_ARCZ, 2, X, Y, Z);
        Written = Written && SHPWriteObject(Shapes, -1, Line) == Record;
        SHPDestroyObject(Line);
        Written = Written && DBFWriteStringAttribute(Table, Record, IdField, Row.Id.c_str()) != 0;
        if (Row.Speed.empty())
            Written = Written && DBFWriteNULLAttribute(Table, Record, SpeedField) != 0;
        else if (Fields.SpeedType == FTString)
            Written = Written &&
                      DBFWriteStringAttribute(Table, Record, SpeedField, Row.Speed.c_str()) != 0;
        else
            Written = Written &&
                      DBFWriteDoubleAttribute(Table, Record, SpeedField, std::stod(Row.Speed)) != 0;
        if (Row.Deleted)
            Written = Written && DBFMarkRecordDeleted(Table, Record, 1) != 0;
    }
    SHPClose(Shapes);
    DBFClose(Table);
    if (!Written)
        throw std::runtime_error("shapelib cannot write " + Base);
}
} // namespace test_support
