// SPDX-License-Identifier: MIT
// British National Grid (EPSG:27700) to WGS84 longitude and latitude (EPSG:4326) through PROJ,
// with the best transformation whose grids are installed, chosen once for a run.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace hexmoor
{
// PROJ cannot make or apply the transformation. The message says what is missing or which
// point failed.
class ETransformError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TWgs84Transform
{
public:
    // Picks the first of PROJ's transformations from EPSG:27700 to EPSG:4326 whose grids are
    // present (OSTN15 when its grid is installed, else a Helmert transformation). Throws
    // ETransformError when there is none.
    TWgs84Transform();
    ~TWgs84Transform();
    TWgs84Transform(const TWgs84Transform&) = delete;
    TWgs84Transform& operator=(const TWgs84Transform&) = delete;

    // The transformation's name as PROJ gives it.
    const std::string& Name() const { return FName; }
    // Its stated accuracy in metres; negative when PROJ states none.
    double Accuracy() const { return FAccuracy; }
    // "OSGB36 to WGS 84 (6), stated accuracy 2 m"
    std::string Description() const;

    // Turns Count eastings (X) and northings (Y) into longitudes and latitudes in place. Throws
    // ETransformError when a point cannot be transformed.
    void Transform(double* X, double* Y, std::size_t Count) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
    std::string FName;
    double FAccuracy = -1;
};
} // namespace hexmoor
