// SPDX-License-Identifier: MIT
// The PROJ transformation from British National Grid to WGS84: the operation list, the grids
// that decide it, and the points transformed in batches.
#include "outputs/wgs84_transform.h"

#include <charconv>
#include <cmath>
#include <proj.h>

namespace hexmoor
{
// Owns the PROJ context and the chosen operation; the operation is destroyed before the context it
// was made in.
struct TWgs84Transform::TImpl
{
    PJ_CONTEXT* Context = nullptr;
    PJ* Operation = nullptr; // in longitude, latitude order

    ~TImpl()
    {
        if (Operation != nullptr)
            proj_destroy(Operation);
        if (Context != nullptr)
            proj_context_destroy(Context);
    }
};

namespace
{
// Reads the context's last error code; a code of 0, or a code without text, gives "no reason
// given".
std::string ProjMessage(PJ_CONTEXT* Context)
{
    const int Code = proj_context_errno(Context);
    const char* Text = Code != 0 ? proj_context_errno_string(Context, Code) : nullptr;
    return Text != nullptr ? std::string(Text) : std::string("no reason given");
}
} // namespace

TWgs84Transform::TWgs84Transform() : F(std::make_unique<TImpl>())
{
    F->Context = proj_context_create();
    if (F->Context == nullptr)
        throw ETransformError("PROJ cannot start: out of memory");
    proj_log_level(F->Context, PJ_LOG_NONE);
    PJ* Source = proj_create(F->Context, "EPSG:27700");
    PJ* Target = proj_create(F->Context, "EPSG:4326");
    PJ_OPERATION_FACTORY_CONTEXT* Factory =
        proj_create_operation_factory_context(F->Context, nullptr);
    PJ_OBJ_LIST* Operations = nullptr;
    if (Source != nullptr && Target != nullptr && Factory != nullptr)
    {
        // Operations whose grids are not installed are dropped, so the first entry left can
        // actually run.
        proj_operation_factory_context_set_grid_availability_use(
            F->Context, Factory, PROJ_GRID_AVAILABILITY_DISCARD_OPERATION_IF_MISSING_GRID);
        // Operations whose area only partly covers British National Grid are kept rather than
        // dropped.
        proj_operation_factory_context_set_spatial_criterion(
            F->Context, Factory, PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
        Operations = proj_create_operations(F->Context, Source, Target, Factory);
    }
    // The first entry of the list is taken as the best.
    PJ* Best = Operations != nullptr && proj_list_get_count(Operations) > 0
                   ? proj_list_get(F->Context, Operations, 0)
                   : nullptr;
    // The reason is read before the cleanup calls below, so that they cannot replace the error it
    // reports.
    const std::string Reason = ProjMessage(F->Context);
    if (Best != nullptr)
    {
        FName = proj_get_name(Best) != nullptr ? proj_get_name(Best) : "";
        FAccuracy = proj_coordoperation_get_accuracy(F->Context, Best);
        // EPSG:4326 is latitude first; OSM wants longitude first.
        F->Operation = proj_normalize_for_visualization(F->Context, Best);
        // The normalized operation is a separate object, so Best and the list can be freed.
        proj_destroy(Best);
    }
    if (Operations != nullptr)
        proj_list_destroy(Operations);
    if (Factory != nullptr)
        proj_operation_factory_context_destroy(Factory);
    if (Target != nullptr)
        proj_destroy(Target);
    if (Source != nullptr)
        proj_destroy(Source);
    // The throw comes after the cleanup, and F, already built, frees the context when the
    // constructor fails.
    if (F->Operation == nullptr)
        throw ETransformError("PROJ has no transformation from British National Grid "
                              "(EPSG:27700) to WGS84 (EPSG:4326): " +
                              Reason + " (is the package proj-data installed?)");
}

TWgs84Transform::~TWgs84Transform() = default;

std::string TWgs84Transform::Description() const
{
    if (FAccuracy < 0)
        return FName + ", accuracy not stated";
    char Text[32];
    // to_chars writes the shortest form that reads back as the same value; for example, an
    // accuracy of 2.0 becomes "2".
    const auto End = std::to_chars(Text, Text + sizeof(Text), FAccuracy).ptr;
    return FName + ", stated accuracy " + std::string(Text, End) + " m";
}

void TWgs84Transform::Transform(double* X, double* Y, std::size_t Count) const
{
    // The first point is saved because the transformation overwrites X and Y in place; the error
    // message names it.
    const double EastingIn = Count > 0 ? X[0] : 0;
    const double NorthingIn = Count > 0 ? Y[0] : 0;
    // Clears any error left by an earlier call, so that proj_errno below reports only this batch.
    proj_errno_reset(F->Operation);
    const std::size_t Done =
        proj_trans_generic(F->Operation, PJ_FWD, X, sizeof(double), Count, Y, sizeof(double), Count,
                           nullptr, 0, 0, nullptr, 0, 0);
    // The batch fails as a whole if PROJ stopped early, set an error, or left any result
    // non-finite or outside ±180 longitude or ±90 latitude.
    bool Valid = Done == Count && proj_errno(F->Operation) == 0;
    for (std::size_t i = 0; Valid && i < Count; ++i)
        Valid = std::isfinite(X[i]) && std::isfinite(Y[i]) && std::abs(X[i]) <= 180 &&
                std::abs(Y[i]) <= 90;
    if (!Valid)
        throw ETransformError("PROJ cannot transform the line starting at " +
                              std::to_string(EastingIn) + " " + std::to_string(NorthingIn) +
                              " from British National Grid to WGS84");
}
} // namespace hexmoor
