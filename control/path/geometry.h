// Plane geometry shared by the translator, the path stages and the radius
// compensation. Everything works on f64 in the caller's unit and keeps no
// state; coincidence tests read g_coincidenceTolerance, the arc constructions
// read the arc tolerance of the interpreter channel.
//
// Result codes: 0 success, 137 arc centre not found, 210 end point cannot be
// completed, 211 lines with the same angle. Degenerate input (zero chord, zero
// direction, zero radius, parallel lines) gives the error or "none", never NaN.
#pragma once
#include <cmath>

#include "platform/sys/types.h"

struct Vec2 {
  f64 x = 0.0;
  f64 y = 0.0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, f64 k) { return {a.x * k, a.y * k}; }
inline Vec2 operator/(Vec2 a, f64 k) { return {a.x / k, a.y / k}; }
inline bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
inline f64 geo_Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline f64 geo_Length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline Vec2 geo_LeftNormal(Vec2 v) { return {-v.y, v.x}; }
inline Vec2 geo_RightNormal(Vec2 v) { return {v.y, -v.x}; }

// Two points coincide when both coordinate differences are below it. 0.5
// internal units normally; the parameter processing narrows it for one block.
extern f64 g_coincidenceTolerance;
constexpr f64 GEO_DEFAULT_COINCIDENCE = 0.5;
constexpr f64 GEO_DIRECTION_TOLERANCE = 5e-8;
constexpr f64 GEO_ZERO_RADIUS = 1e-15;

constexpr u16 GEO_ERR_NO_CENTRE = 137;
constexpr u16 GEO_ERR_NO_END_POINT = 210;
constexpr u16 GEO_ERR_SAME_ANGLE = 211;

// Arc tolerance (channel machine data L31 of g_interpChannel); 0 without one.
f64 geo_ArcTolerance();
bool geo_Coincide(Vec2 a, Vec2 b);

// Angles and vectors.
f64 geo_NormalizeAngle(f64 a);
f64 geo_VectorAngle(f64 y, f64 x);
f64 geo_GetVectorAngleDeg(f64 x, f64 y);
Vec2 geo_MakeUnitVector(Vec2 from, Vec2 to);
Vec2 geo_SideNormal(u8 compensationCode, Vec2 v);
u8 geo_NormalTowards(Vec2 a, Vec2 b, Vec2& n);
u8 geo_NormalBySideSense(Vec2 v, u8 side, Vec2& n);
void geo_ArcTravelDirection(Vec2 p, Vec2 c, u8 sense, Vec2& t);
Vec2 geo_ArcTangentAt(u8 sense, Vec2 c, Vec2 p);
u8 geo_ClassifyQuadrant(f64 x, f64 y, u8 selector);
f64 geo_ArcLengthFromChord(Vec2 a, Vec2 b, f64 r);

// Membership tests.
u8 geo_IsPointOnSegment(Vec2 a, Vec2 b, Vec2 p);
u8 geo_IsPointInsideSegment(Vec2 a, Vec2 b, Vec2 p);
u8 geo_IsPointOnArc(Vec2 a, Vec2 b, Vec2 c, u8 sense, Vec2 p);
u8 geo_IsPointInsideArc(Vec2 a, Vec2 b, Vec2 c, u8 sense, Vec2 p);
i32 geo_MarkPointsOnArc(Vec2 s, Vec2 e, u8 sense, const Vec2* points, i32 n, u8* marks);

// Intersections.
void geo_IntersectLines(Vec2 p1, Vec2 d1, Vec2 p2, Vec2 d2, i32& found, Vec2& x);
void geo_IntersectLineCircle(Vec2 p, Vec2 d, Vec2 c, f64 r, i32& count, Vec2& x1, Vec2& x2);
void geo_IntersectCircles(Vec2 c1, f64 r1, Vec2 c2, f64 r2, i32& count, Vec2& x1, Vec2& x2);
i32 geo_IntersectCircleBox(Vec2 points[8], f64 x0, f64 y0, f64 x1, f64 y1, Vec2 radius);
u16 geo_IntersectLinesByAngle(Vec2 a, Vec2 b, f64 alpha, f64 beta, Vec2& x);

// Constructions.
u16 geo_ArcCentreFromRadius(Vec2 start, Vec2 chord, f64 r, u8 sense, Vec2& centre);
u16 geo_ArcCentreFromOneCoordinate(Vec2 start, Vec2 chord, char knownAxis, Vec2& centre);
u16 geo_CompleteArcEndPoint(Vec2 start, Vec2& end, char knownAxis, Vec2 centre, f64 r, u8 sense);
u16 geo_CompleteLinePoint(Vec2 p, Vec2& q, char knownAxis, f64 angle);
i32 geo_TangentPointsFromPoint(Vec2 p, Vec2 c, f64 r, Vec2& t1, Vec2& t2);
i32 geo_TangentPointForArc(Vec2 p, Vec2 c, f64 r, u8 sense, Vec2& t);
i32 geo_TangentArcCandidates(Vec2 a, Vec2 b, f64 angle, f64 r, Vec2& t1, Vec2& t2, Vec2& c1,
                             Vec2& c2);
i32 geo_TangentArcThroughPoint(Vec2 a, Vec2 b, f64 angle, f64 r, Vec2& t, Vec2& c);
