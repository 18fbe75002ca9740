/*
 * velmo_core: plan-geometry analysis and model-file reading for building-model hosts.
 *
 * Conventions shared by every export:
 * - Lengths and coordinates are in feet, areas in square feet, angles in radians.
 * - Text exports take one NUL-terminated UTF-8 JSON text (read only during the call; nothing past
 *   its first NUL is read) and return a newly allocated NUL-terminated UTF-8 JSON text that the
 *   caller owns, or NULL on a malformed request or an internal failure. Release every returned
 *   text exactly once with any of the release names below; releasing NULL does nothing.
 * - Raw-array exports read caller-owned arrays and write into caller-owned buffers; nothing is
 *   handed over for release.
 * - The library keeps no state between calls; calls from several threads may run at once.
 * - Nothing is thrown across this boundary. An internal failure writes one report (thread,
 *   source location, message) to standard error; with VELMO_BACKTRACE=1 in the environment the
 *   report adds a stack trace.
 */
#ifndef VELMO_CORE_H
#define VELMO_CORE_H

#include <stddef.h>
#include <stdint.h>

/* The library's version; the shared library's file name carries it (libvelmo_core.so.0.1.0, its
 * soname libvelmo_core.so.0 changing with the major version only). */
#define VELMO_CORE_VERSION_MAJOR 0
#define VELMO_CORE_VERSION_MINOR 1
#define VELMO_CORE_VERSION_PATCH 0

/* Built and tested on Linux (libvelmo_core.so) and Windows x64 (velmo_core.dll, with the import
 * library libvelmo_core.dll.a). VELMO_CORE_BUILDING is defined only while the library itself is
 * compiled: consumers on Windows see dllimport declarations. */
#if defined(_WIN32)
#if defined(VELMO_CORE_BUILDING)
#define VELMO_API __declspec(dllexport)
#else
#define VELMO_API __declspec(dllimport)
#endif
#else
#define VELMO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Releasing returned texts ---------------------------------------------------------------
 * One function under four names: any of them releases the text of any text export. */

/* Releases a text returned by a text export; NULL does nothing. */
VELMO_API void velmo_floor_free(char *text);
/* Same function as velmo_floor_free. */
VELMO_API void velmo_wall_finish_free(char *text);
/* Same function as velmo_floor_free. */
VELMO_API void velmo_changes_free(char *text);
/* Same function as velmo_floor_free. */
VELMO_API void velmo_element_workbook_free(char *text);

/* ---- Floor framing and finish layout --------------------------------------------------------- */

/* Lays out floor panels. In: JSON {"groups":[{"elevation":ft,"beams":[polygon...],
 * "columns":[polygon...],"uncertain":[rectangle...]}...],"existing":[polygon...],
 * "uncertain_floors":[rectangle...],"short":ft} (any record may also be the array of its fields in
 * this order); a polygon is a list of rings of [x,y] points in any direction, open or closed, its
 * largest ring the outline; a rectangle is [min x,min y,max x,max y]. Per group, the beams and the
 * columns touching them merge into framing outlines and every enclosed bay becomes a panel.
 * Out: JSON {"framing":[[ring...]...],"panels":[{"elevation","rings","area","status"}...]}, rings
 * open, outline first and counter-clockwise from its least point, holes clockwise; area in sq ft;
 * status "ready", "conflict" (overlaps another panel of any group and elevation, meets an
 * uncertain floor, or is only partly covered by existing floors), "existing" (covered by existing
 * floors), "invalid" (an edge no longer than "short") or "unsupported" (meets its group's
 * "uncertain" rectangles); panels sorted by their least outline point, x first. NULL on a
 * malformed request, a polygon without rings, a column without points, or a beam without points
 * that a column is tested against. Free with velmo_floor_free.
 * Range and precision: every union, difference and intersection of one request runs on one grid,
 * a power of two in feet chosen from the largest |x| or |y| of any beam, column or existing-floor
 * point plus 1 ft: the finest grid that keeps 51 bits for that magnitude, so its step is 2^-51 of
 * the next power of two above it (about 5e-10 ft while every coordinate is under a million
 * feet, about 0.1 ft at 1e15 ft). Framing and panel points are rounded to it; detail a few steps
 * wide is lost, so one point far away coarsens the whole request: a 1-ft beam 1e200 ft from the
 * origin collapses, and the framing and panels come back empty. Rectangles and "short" are
 * compared in doubles, unrounded. */
VELMO_API char *velmo_floor_scan(const char *request_json);

/* Groups beams into levels by elevation and lists, per level, the columns that cut it and the
 * unsupported segments at its height. In: JSON {"beams":[[elevation,[polygon...]]...],
 * "columns":[null | [x0,y0,z0,x1,y1,z1]...],"unsupported":[[x0,y0,z0,x1,y1,z1]...],
 * "elevation_tolerance":ft,"epsilon":ft} (or the same five fields as an array); a column is its
 * axis from its bottom (x0,y0,z0) to its top (x1,y1,z1), null for a column without one; an
 * unsupported segment runs from its lower end (z0) to its upper end (z1).
 * Levels: the beams in ascending elevation (equal elevations in input order); a beam joins the
 * current level when its elevation exceeds the level's first beam's by at most
 * "elevation_tolerance" (measured from that first beam, so levels never creep), else it opens a
 * new level. A level's "elevation" is its first beam's, its "beams" all its beams' polygons.
 * Per level with at least one point (its plan rectangle: the least and greatest x and y of its
 * beams' points):
 * - "cuts": one [index,z,[x0,y0,x1,y1]] per column whose axis spans the level widened by
 *   "epsilon" at both ends (z0 - epsilon <= elevation <= z1 + epsilon) and whose plan rectangle
 *   touches or overlaps the level's; index is its position in "columns" (null entries count),
 *   z the height at which it is cut: the level's elevation, or z0 + epsilon when that lies
 *   higher (a column starting just above the level is cut a little above its own bottom), and
 *   the plan segment is the axis's x0,y0,x1,y1, in column order.
 * - "uncertain": [x0,y0,x1,y1] of each unsupported segment with z0 - elevation_tolerance <=
 *   elevation <= z1 + elevation_tolerance, in input order.
 * Out: JSON list of {"elevation","beams","cuts","uncertain"} in ascending elevation.
 * NULL on a malformed request. Free with velmo_floor_free. */
VELMO_API char *velmo_floor_framing_plan(const char *request_json);

/* Finds which stretches of a wall a finish region covers. In: JSON {"path":[[measure,[x,y]]...],
 * "edges":[[[x,y],[x,y]]...],"half_width":ft} (or the same three fields as an array): the wall's
 * centre line vertex by vertex, each with its measure along the wall (any unit, increasing or
 * not); the region's boundary segments in any order and direction; half the width of the band
 * around the centre line that counts as the wall.
 * Each path segment is cut where a boundary segment ends inside the band or crosses one of its
 * side lines; a piece between two cuts is covered when, at its middle, a boundary segment passes
 * strictly inside the band, or the centre line lies inside the region there (an odd number of
 * boundary segments cross the normal beyond the band on the left). A covered piece maps to
 * measures linearly along its segment (cut / length * (s1 - s0) + s0, in that order).
 * Tolerance 1e-8: path segments of at most 1e-8 ft are skipped, cuts closer than 1e-8 ft to the
 * last kept cut are dropped, and a covered piece whose start measure is at most 1e-8 beyond the
 * last span's end (or anywhere below it) extends that span, whose end becomes the piece's end.
 * Out: JSON [[start,end]...], the covered spans in path order (start > end where measures
 * decrease); [] when the path has fewer than two vertices or nothing is covered.
 * Range: plain doubles throughout, bit-reproducible. Arithmetic that overflows is no failure; a
 * NaN it makes gives no cut and no cover, an infinity compares as such, and an infinite measure
 * is written as null. NULL on a malformed request. Free with velmo_wall_finish_free. */
VELMO_API char *velmo_wall_finish_footprint(const char *request_json);

/* ---- Beam and column recognition -------------------------------------------------------------
 * Raw-array exports. Drawn plan geometry comes as a geometry stream: `stream_len` doubles (not
 * records, not bytes) holding records laid end to end, each [kind, count, count values]:
 *   kind 1 line      6 values x0, y0, z0, x1, y1, z1
 *   kind 2 polyline  3 values x, y, z per point, in order
 *   kind 3 arc       6 values cx, cy, cz, radius, start, sweep
 *   kind 4 excluded  6 values x0, y0, z0, x1, y1, z1: a line returned as it stands, rejected
 * Kind and count are truncated toward zero (a negative or NaN count reads as 0). A record with a
 * value that is not finite or exceeds 1e12 in magnitude, or whose kind or count an export does
 * not take, is skipped; a count running past the end of the stream ends the reading, and what
 * was read before stands. A stream of fewer than two doubles is empty and its pointer unread.
 * Record results are computed whole; they are copied to `out` only when 1 <= n <= capacity
 * (counted in records) and n is returned either way, so a caller can pass capacity 0, read n and
 * call again with room for n records. Nothing else is ever written to `out`. The caller owns
 * every buffer; these exports allocate nothing for it. They have no failure result: bad records
 * are skipped, and only an internal failure (memory exhausted, say) gives 0, writing nothing. */

/* Recognises beams in a stream of lines (count 6), polylines (a multiple of 3 values, at least
 * two points) and excluded lines; arcs are skipped. A beam is a closed rectangle (a closed
 * polyline of four corners, or four lines closing a loop) or a pair of parallel lines over the
 * same stretch, with a plan width in [min_width, max_width] and a plan length above min_length
 * (feet). Every other line comes back as a record of itself. Writes 8 doubles per record:
 * x0, y0, z0, x1, y1, z1 (the beam's axis, or the line: a line or a pair's axis runs towards
 * increasing x, or increasing y when steeper than 45 degrees; a rectangle's axis, its centre line
 * along the long side, starts at its lower-y end, the lower-x end when it runs along x; a closed
 * loop that is no rectangle shows as the chord from its first to its middle point), width (0.0
 * for a single line), status (0.0 beam, 1.0 unpaired line, 2.0 line with several possible
 * partners, 3.0 rejected: sloped, short, excluded, a closed loop that is no rectangle, a
 * rectangle outside the width limits), sorted ascending by all eight fields. Returns the record count. 0 means either that nothing was
 * found (an empty stream, only arcs or skipped records, polylines that collapse to one point) or
 * that an internal failure (memory exhausted, say) ended the call, which also writes one report
 * line to standard error; the result alone cannot tell the two apart. */
VELMO_API size_t velmo_beam_detect(const double *stream, size_t stream_len, double min_width,
                                   double max_width, double min_length, double *out,
                                   size_t out_capacity);

/* Recognises column outlines in a stream of lines (count 6), polylines (a multiple of 3 values,
 * zero included) and arcs (count 6; start and sweep in radians, counter-clockwise from +x);
 * excluded lines are skipped. Outlines are
 * - rectangles drawn as one closed polyline (its last point within 3 mm of its first; repeated
 *   points and a loop traced several times over count once), or as four lines, two-point
 *   polylines or three-point polylines drawn there and back, whose ends meet within 3 mm;
 * - circles drawn as one closed polyline of eight or more points that runs once around the
 *   centre of its bounding box, in steps of at most a quarter turn, at a steady radius (within
 *   2 % of the mean, or 3 mm for small ones); as one arc of a full turn (within 0.002 rad); or as
 *   arcs about one centre and radius (within 3 mm of the first such arc's) that cover the full
 *   turn with no gap above 0.002 rad.
 * The corners or points of one outline lie within 3 mm of the first one's height. Open polylines
 * of three or more points add nothing, and nothing is de-duplicated: a column drawn twice gives
 * two outlines. Writes 6 doubles per record: cx, cy (centre), length, width, angle, circle. A
 * rectangle has circle 0.0, length the longer side (the first edge when the sides differ by 3 mm
 * or less) and angle the plan direction of that side in [0, pi); a circle has circle 1.0, length
 * = width = its diameter and angle 0.0. Records are sorted ascending by cy, cx, circle, length,
 * width, angle. Returns the record count; 0 when nothing is found. */
VELMO_API size_t velmo_column_outlines(const double *stream, size_t stream_len, double *out,
                                       size_t out_capacity);

/* Flag exports below write one byte per input record into the caller's `flags` buffer of n
 * bytes, 1 or 0, byte i for record i; with n = 0 they write nothing (flags may then be NULL).
 * Every distance test is inclusive (<=) and a comparison with NaN fails. */

/* Flags the candidate beams that duplicate an existing beam. `candidates` holds n and `existing`
 * m records of 5 doubles: x0, y0, x1, y1 (the two plan ends, in either order) and z (the
 * elevation). Candidate i is a duplicate (flag 1) when some existing beam lies within
 * `tolerance` feet of its elevation and has its two plan ends within `tolerance` of the
 * candidate's, end to end in the same or the opposite direction. A tolerance of 0 finds exact
 * duplicates only; a negative or NaN tolerance finds none; a record holding NaN matches nothing.
 * All n flags are computed before any is written: after an internal failure (memory exhausted)
 * the buffer is left untouched. No pointer is checked: the arrays must hold their counts
 * (`existing` may be NULL when m = 0). Cost grows with n + m for spread-out beams. */
VELMO_API void velmo_beam_duplicates(const double *candidates, size_t n, const double *existing,
                                     size_t m, double tolerance, uint8_t *flags);

/* Pairs beam end points with the support boxes they rest on. `points` holds n points of 3
 * doubles x, y, z; `boxes` holds m boxes of 6 doubles xmin, ymin, zmin, xmax, ymax, zmax, taken
 * as given (a box whose min exceeds its max by more than 6 mm holds nothing). A point is on a
 * box when it lies within the box grown by 3 mm (0.00984251968503937 ft) on every side, faces
 * included. Writes 2 uint64_t per pair: point index, box index; pairs are grouped by box in box
 * order and, within a box, ascending by the point's x (equal x in point order). A point in
 * several boxes is paired with each. Copies the pairs only when 1 <= count <= capacity (counted
 * in pairs) and returns the count either way, 0 with n = 0 or m = 0. A NaN coordinate of a
 * point or a box fails its comparisons, so such a point is on no box. No pointer is checked: the
 * arrays must hold their counts. 0 after an internal failure (memory exhausted). */
VELMO_API size_t velmo_beam_supports(const double *points, size_t n, const double *boxes,
                                     size_t m, uint64_t *pairs, size_t capacity);

/* Flags the vertical candidate columns that duplicate an existing column axis. `columns` holds
 * n records of 4 doubles x, y, z_bottom, z_top (never swapped); `axes` holds m records of 6
 * doubles x0, y0, z0, x1, y1, z1, from base to top, possibly leaning. Column i is a duplicate
 * (flag 1) when, for some axis, the heights the two have in common exceed 1e-7 ft and the
 * column's plan point lies within 15 mm (0.049212598425196846 ft) of the plan projection of the
 * part of the axis inside that common height range. A NaN height is passed over in taking the
 * common range; an axis given top end first (z1 < z0) never matches; when an axis's heights
 * leave no ordered range along it (NaN or infinite heights), its whole length counts. m = 0
 * gives all zeros; after an internal failure (memory exhausted) nothing is written. No pointer
 * is checked: the arrays must hold their counts. The axes are filed by plan cells, so a column
 * meets only the axes near it (and any axis longer than about 1 ft in plan, or with a
 * coordinate beyond 1e12 ft or not finite). */
VELMO_API void velmo_column_duplicates(const double *columns, size_t n, const double *axes,
                                       size_t m, uint8_t *flags);

/* Chooses the grid segments to keep. `segments` holds n and `existing` m plan segments of 4
 * doubles x0, y0, x1, y1. Candidates are decided in order: candidate i is dropped (flag 0) when
 * an existing segment, or a candidate kept before it, lies on its infinite line: the sine of
 * the angle between their directions is at most `sine_tol` (either direction) and both ends of
 * that segment lie within `distance_tol` feet of the infinite line through the candidate,
 * wherever along it; otherwise it is kept (flag 1) and can drop later candidates. A zero-length
 * segment is always kept and never drops another. Returns at once, writing nothing, when
 * `segments` or `flags` is NULL, n is 0, or m > 0 and `existing` is NULL (with m = 0 it may be
 * NULL); after an internal failure (memory exhausted) nothing is written either. Cost is
 * quadratic in the worst case. */
VELMO_API void velmo_grid_keep(const double *segments, size_t n, const double *existing,
                               size_t m, double distance_tol, double sine_tol, uint8_t *flags);

/* ---- Model change comparison ----------------------------------------------------------------- */

/* Compares two states of a model element by element. In: JSON {"action":"compare","before":[...],
 * "after":[...]} (members in any order, or the array ["compare",before,after]); each list holds
 * elements {"uid","id","cat","kind","meta":{key:text},"lengths":{name:ft},"angles":{name:rad},
 * "position":[x,y,z]|null,"frame":rad,"profiles":[{"closed":bool,"points":[[x,y,z]...]}]|null,
 * "bounds":[6 numbers]|null,"mesh":[[x,y,z]...]} or the same twelve fields as an array; position,
 * profiles and bounds may be left out; of several elements with one uid the last stands. Out: JSON
 * {"rows":[row...],"unavailable":n}: one row per added, modified or deleted uid ("Added" and
 * "Modified" rows in ascending uid byte order, then "Deleted" rows likewise; a matched pair
 * without differences gives no row); n counts the matched pairs of which either lacks profiles.
 * A row: {"afterLevel","beforeLevel","cat","diffs":[diff...],"geometryUnavailable","hasAfter",
 * "hasBefore","id","kind","level","status","type","uid"}: "status" "Added", "Modified" or
 * "Deleted"; "cat", "id", "kind", "uid" from the after element (the before one when deleted);
 * "level", "beforeLevel", "afterLevel" and "type" its meta "Level" and "Type" texts (null when
 * absent or for the missing side); "hasBefore"/"hasAfter" whether that side exists and has bounds
 * or mesh points; "geometryUnavailable" whether a present side lacks profiles or mesh points.
 * A diff: {"after","before","field","unit"}, "before" and "after" the two sides' values, in this
 * order of fields: changed meta texts (unit "", null for a missing key; keys starting with "_"
 * are references, never reported themselves: a changed "_type", "_level" or "_top_level" whose
 * display key "Type", "Level" or "Top Level" is unchanged gives that display key, before its
 * text and after the text plus " (different reference)"); "lengths" differing by more than 1 mm,
 * in millimetres (unit "mm", null when missing on one side); "angles" differing by more than 0.1 degree after wrapping into [-180, 180), in
 * degrees (unit "deg"); "Position" when both positions exist and lie more than 1 mm apart, as
 * [x,y,z] in millimetres (unit "mm"); "Shape" ("Baseline profile" to "Changed profile", unit "")
 * when both sides have profiles and they differ in count or some profile has no match: profiles
 * are compared in each element's local frame (its position and plan rotation "frame"), point
 * for point within 1 mm, a closed one from any start in either direction, an open one from
 * either end. Keys of before come first, then those only after has, each part in key order.
 *
 * Packs the meshes of two states for a viewer. In: JSON {"action":"scene","before":[...],
 * "after":[...]} (or ["scene",before,after]); each list holds items {"uid","status",
 * "mesh":[[x,y,z]...],"bounds":[min x,min y,min z,max x,max y,max z]|null} or the same four fields
 * as an array; bounds may be left out. Both sides share one centre: the middle of the least and
 * greatest coordinates of every mesh vertex and every bounds corner of both lists (NaN
 * coordinates skipped; (0,0,0) when there is none). Out: JSON {"after":side,"before":side,
 * "radius":ft}, radius half the diagonal of that extent, at least 0.01 (1.0 with no points, null
 * when infinite); a side is {"spans":[{"count":n,"fallback":bool,"status":text,"uid":text}...],
 * "vertices":Base64}. "vertices" is standard Base64 (RFC 4648, "=" padding, no line breaks) of
 * 12 bytes per vertex: x, y, z as little-endian IEEE single-precision floats, in feet relative
 * to the centre (a value beyond the float range becomes an infinity); the spans follow the
 * items' order and each covers the next "count" vertices. An item is drawn with its own mesh
 * (triangles, three vertices each) when the mesh is not empty, its vertex count is a multiple of
 * 3, and it fits the side's budget of 63000 vertices while keeping 36 for every later item;
 * otherwise as its box, 12 triangles of 36 vertices, "fallback" true, at least 0.0001 ft thick on
 * each axis, drawn whatever the budget holds; otherwise, without bounds, it is left out. Every
 * drawn item, box or mesh, spends its vertices from the budget, so a side of more than 1750
 * items that all have bounds is drawn as boxes only.
 *
 * NULL on a malformed request, including one nesting deeper than 127 levels anywhere.
 * Free with velmo_changes_free. */
VELMO_API char *velmo_changes_request(const char *request_json);

/* Box meshes for an inspector view. In: `count` boxes of 6 doubles each at `boxes` (min x, min y,
 * min z, max x, max y, max z, feet). Writes 8 corner vertices per box, 3 floats each (24 * count
 * floats at `vertices`), relative to the centre of all boxes (the middle of the least min and the
 * greatest max per axis, NaN fields skipped; not returned), and 36 triangle indices per box
 * (36 * count uint32 at `indices`) into that shared vertex array. Corner order per box: (min x,
 * min y, min z), (max x, min y, min z), (max x, max y, min z), (min x, max y, min z), then the same
 * four at max z; triangles wind outward. Each max is raised to at least its min + 1e-4 after
 * centring, in single precision (which no longer widens a flat box more than 2048 ft from the
 * centre); a max below its min gives that thin box at the min. Returns at once, writing nothing,
 * when a pointer is NULL, count is 0 or count exceeds 536870911 (2^29 - 1, so that every index
 * fits 32 bits); there is no other failure and nothing to release. */
VELMO_API void velmo_inspector_bounds(const double *boxes, size_t count, float *vertices,
                                      uint32_t *indices);

/* ---- Model file readers --------------------------------------------------------------------- */

/* Imports element types from an .xlsx workbook with the sheets "Columns", "Beams", "Floors",
 * "Walls" and "Ceilings" (headers in row 1, one type per row below, dimensions in millimetres
 * as typed). In: a JSON string holding the file's path (UTF-8; escape each reverse solidus). The
 * file is read once (at most 10 MB, 64 MB expanded, 10000 rows in all) and closed at once; other
 * programs may keep it open. Out: JSON {"sheets":[{"error":null|message,"name":sheet,
 * "rows":[{"dimensions":[mm|null...],"issues":[message...],"name":type,"number":row}...]}...]}
 * for the sheets present, or {"error":message} when the file cannot be imported. A bad argument
 * (NULL, or anything but one JSON string) is answered {"error":"Invalid workbook path."}, never
 * NULL; a path that cannot be opened gives {"error":"The workbook could not be opened. Check the
 * file and try again."}. Cell text is read with its _xHHHH_ escapes decoded, then headers are
 * compared as they stand and type names trimmed; a formula cell is an issue whatever value it
 * stores, none included. NULL only after an internal failure. Free with
 * velmo_element_workbook_free. */
VELMO_API char *velmo_element_workbook(const char *request_json);

/* Copies the preview image of a family file (an OLE compound file) into the caller's buffer and
 * locates the PNG in it. In: `path` (`path_length` bytes of UTF-8, not NUL-terminated, no NUL
 * byte in them) names the file; `buffer` has room for `capacity` bytes. The file's
 * "/RevitPreview4.0" stream (name matched exactly) is read whole into buffer[0, L) when its
 * length L is at most 2097152 bytes (2 MiB) and at most `capacity`; a buffer of 2097152 bytes
 * always suffices. The PNG is searched at the first PNG signature in the stream only: its first
 * chunk must be an IHDR of 13 bytes with width and height in 1 to 4096, and a walk over the chunk
 * lengths must reach an empty IEND chunk inside the stream (CRCs are not checked; bytes after
 * IEND are ignored). Out: the PNG's length in bytes (from its signature to the IEND chunk's CRC),
 * with its start written to `*offset`; the PNG is buffer[*offset, *offset + result).
 * Returns 0 on every failure, without a report: a null pointer, a negative capacity, a
 * path_length below 1, a path that is not UTF-8 or holds a NUL, a file that cannot be opened or
 * is no regular file or no compound file, a missing stream, a stream longer than the limit or
 * the buffer, a read error, no acceptable PNG. `*offset` is written only on success. On failure
 * the buffer is untouched when the stream was not read (too long, say), else holds what was
 * read; buffer[L, capacity) is never written. The file is opened read-only without locking it
 * against other programs, and closed before the call returns; a path naming a FIFO gives 0
 * without waiting for a writer. The caller owns every buffer. */
VELMO_API size_t velmo_family_preview(const char *path, ptrdiff_t path_length,
                                      unsigned char *buffer, ptrdiff_t capacity, size_t *offset);

#ifdef __cplusplus
}
#endif

#endif /* VELMO_CORE_H */
