# SPDX-License-Identifier: MIT
"""Writers of OS MasterMap Highways Network GML features, shared by the sample and
benchmark generators.

Every function returns the text of one feature container (for example
"<os:featureMember>" ... "</os:featureMember>") laid out like the delivered product:
containers and feature elements start at column 0, properties are indented by eight
blanks, one element per line. Coordinates are held as integers in millimetres so that
vertices shared by several features are written with exactly the same text.
"""

import gzip
import math
import os

NAMESPACES = (
    ("os", "http://namespaces.os.uk/product/1.0"),
    ("highway", "http://namespaces.os.uk/mastermap/highwayNetwork/2.0"),
    ("ram", "http://namespaces.os.uk/mastermap/routingAndAssetManagement/2.1"),
    ("hwtn", "http://namespaces.os.uk/mastermap/highwaysWaterTransportNetwork/1.0"),
    ("network", "http://namespaces.os.uk/mastermap/generalNetwork/2.0"),
    ("dedication", "http://namespaces.os.uk/mastermap/highwayDedication/1.0"),
    ("net", "http://inspire.ec.europa.eu/schemas/net/4.0"),
    ("tn", "http://inspire.ec.europa.eu/schemas/tn/4.0"),
    ("tn-ro", "http://inspire.ec.europa.eu/schemas/tn-ro/4.0"),
    ("tn-w", "http://inspire.ec.europa.eu/schemas/tn-w/4.0"),
    ("base", "http://inspire.ec.europa.eu/schemas/base/3.3"),
    ("base2", "http://inspire.ec.europa.eu/schemas/base2/2.0"),
    ("ad", "http://inspire.ec.europa.eu/schemas/ad/4.0"),
    ("au", "http://inspire.ec.europa.eu/schemas/au/4.0"),
    ("gn", "http://inspire.ec.europa.eu/schemas/gn/4.0"),
    ("gmd", "http://www.isotc211.org/2005/gmd"),
    ("gco", "http://www.isotc211.org/2005/gco"),
    ("gml", "http://www.opengis.net/gml/3.2"),
    ("xlink", "http://www.w3.org/1999/xlink"),
    ("xsi", "http://www.w3.org/2001/XMLSchema-instance"),
)

SCHEMA_LOCATION = (
    "http://namespaces.os.uk/mastermap/highwayNetwork/2.0 "
    "https://www.ordnancesurvey.co.uk/xml/schema/highways/2.0/LinearHighwayNetwork.xsd "
    "http://namespaces.os.uk/product/1.0 "
    "https://www.ordnancesurvey.co.uk/xml/schema/product/1.0/OSProduct.xsd "
    "http://namespaces.os.uk/mastermap/routingAndAssetManagement/2.1 "
    "https://www.ordnancesurvey.co.uk/xml/schema/highways/2.1/RoutingAndAssetManagement.xsd"
)

CODELISTS = "http://www.os.uk/xml/codelists/highways/"
CHANGE_CODES = "http://www.os.uk/xml/codelists/ChangeTypeValue.xml"
LINK_DIRECTION = "http://inspire.ec.europa.eu/codelist/LinkDirectionValue/"
RESTRICTION_TYPE = "http://inspire.ec.europa.eu/codelist/RestrictionTypeValue/"
SRS = "urn:ogc:def:crs:EPSG::27700"
IND = " " * 8

# xlink:title texts of the link direction code list, by code.
DIRECTION_TITLES = {
    "bothDirections": "both directions",
    "inDirection": "in direction",
    "inOppositeDirection": "in opposite direction",
}


def document_start(root, publication_date="2026-10-01"):
    """Prolog, leading comment and root start tag; a full supply also gets os:metadata."""
    decls = "\n".join(f'    xmlns:{p}="{u}"' for p, u in NAMESPACES)
    text = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        f"<!--PUBLICATION_DATE_{publication_date}-->\n"
        f"<os:{root}\n{decls}\n"
        '    gml:id="OS_HIGHWAYS"\n'
        f'    xsi:schemaLocation="{SCHEMA_LOCATION}">\n'
    )
    if root == "FeatureCollection":
        text += '<os:metadata xlink:href="http://www.os.uk/xml/products/Highways.xml"/>\n'
    return text


def document_end(root):
    return f"</os:{root}>\n"


def mm(value):
    """Millimetres (int) as metres with three decimals (exact: |value| is far below 2^53)."""
    return f"{value / 1000:.3f}"


def pos_text(points):
    return " ".join([f"{x / 1000:.3f} {y / 1000:.3f} {z / 1000:.3f}" for x, y, z in points])


def length_2d(points):
    total = 0.0
    for (x0, y0, _), (x1, y1, _) in zip(points, points[1:]):
        total += math.hypot(x1 - x0, y1 - y0)
    return total / 1000.0


def elevation_gain(points):
    up = down = 0
    for (_, _, z0), (_, _, z1) in zip(points, points[1:]):
        if z1 > z0:
            up += z1 - z0
        else:
            down += z0 - z1
    return up / 1000.0, down / 1000.0


def _identity(toid, lifespan):
    return (
        f'{IND}<gml:identifier codeSpace="http://inspire.jrc.ec.europa.eu/ids">'
        f"http://data.os.uk/id/{toid}</gml:identifier>\n"
        f"{IND}<net:beginLifespanVersion>{lifespan}T00:00:00.000</net:beginLifespanVersion>\n"
        f"{IND}<net:inspireId>\n"
        f"{IND}  <base:Identifier>\n"
        f"{IND}    <base:localId>{toid}</base:localId>\n"
        f"{IND}    <base:namespace>http://data.os.uk/</base:namespace>\n"
        f"{IND}  </base:Identifier>\n"
        f"{IND}</net:inspireId>\n"
    )


def _line_string(tag, geom_id, points):
    return (
        f"{IND}<{tag}>\n"
        f'{IND}  <gml:LineString gml:id="{geom_id}" srsName="{SRS}">\n'
        f'{IND}    <gml:posList srsDimension="3" count="{len(points)}">{pos_text(points)}</gml:posList>\n'
        f"{IND}  </gml:LineString>\n"
        f"{IND}</{tag}>\n"
    )


def _point(tag, geom_id, point):
    x, y, z = point
    return (
        f"{IND}<{tag}>\n"
        f'{IND}  <gml:Point gml:id="{geom_id}" srsName="{SRS}">\n'
        f"{IND}    <gml:pos>{mm(x)} {mm(y)} {mm(z)}</gml:pos>\n"
        f"{IND}  </gml:Point>\n"
        f"{IND}</{tag}>\n"
    )


def _code(tag, codelist, value):
    return f'{IND}<{tag} codeSpace="{CODELISTS}{codelist}.xml">{value}</{tag}>\n'


def _change(prefix, reason):
    return f'{IND}<{prefix}:reasonForChange codeSpace="{CHANGE_CODES}">{reason}</{prefix}:reasonForChange>\n'


def _names(tag, names):
    """names: list of (text, lang or None); an empty list writes nothing."""
    out = []
    for text, lang in names:
        attr = f' xml:lang="{lang}"' if lang else ""
        out.append(f"{IND}<{tag}{attr}>{text}</{tag}>\n")
    return "".join(out)


def _link_head(element, f, fictitious, change_prefix):
    """Start tag and the INSPIRE link properties shared by road, path and ferry links."""
    return (
        f'<{element} gml:id="osgb{f["toid"]}">\n'
        + _identity(f["toid"], f["lifespan"])
        + f'{IND}<net:inNetwork xlink:href="#OSHighwayNetwork"/>\n'
        + _line_string("net:centrelineGeometry", f["geom_id"], f["points"])
        + f"{IND}<net:fictitious>{fictitious}</net:fictitious>\n"
        + f'{IND}<net:endNode xlink:href="#osgb{f["end_node"]}"/>\n'
        + f'{IND}<net:startNode xlink:href="#osgb{f["start_node"]}"/>\n'
        + f'{IND}<tn:validFrom nilReason="unknown" xsi:nil="true"/>\n'
        + _change(change_prefix, f["reason"])
    )


def _cycle_facility(text, whole_link):
    return (
        f"{IND}<highway:cycleFacility>\n"
        f"{IND}  <highway:CycleFacilityType>\n"
        f'{IND}    <highway:cycleFacility codeSpace="{CODELISTS}CycleFacilityValue.xml">{text}</highway:cycleFacility>\n'
        f"{IND}    {whole_link}\n"
        f"{IND}  </highway:CycleFacilityType>\n"
        f"{IND}</highway:cycleFacility>\n"
    )


def container(operation, feature_text):
    return f"<os:{operation}>\n{feature_text}</os:{operation}>\n"


def road_link(f):
    """f: dict with toid, lifespan, geom_id, points, start_node, end_node, reason,
    classification, hierarchy, form, trunk, primary, number (or ""), names (list),
    state, provenance, direction (code), match, usrn, start_grade, end_grade,
    cycle (or ""), width (metres, or 0), road_id (Road feature TOID, or ""), and optionally
    gain (write elevationGain, default true)."""
    pts = f["points"]
    up, down = elevation_gain(pts)
    parts = [
        _link_head("highway:RoadLink", f, "false", "highway"),
        _code("highway:roadClassification", "RoadClassificationValue", f["classification"]),
        _code("highway:routeHierarchy", "RoadFunctionValue", f["hierarchy"]),
        _code("highway:formOfWay", "FormOfWayValue", f["form"]),
        f'{IND}<highway:trunkRoad>{"true" if f["trunk"] else "false"}</highway:trunkRoad>\n',
        f'{IND}<highway:primaryRoute>{"true" if f["primary"] else "false"}</highway:primaryRoute>\n',
    ]
    if f["number"]:
        parts.append(f'{IND}<highway:roadClassificationNumber>{f["number"]}</highway:roadClassificationNumber>\n')
    parts.append(_names("highway:roadName", f["names"]))
    parts += [
        _code("highway:operationalState", "OperationalStateValue", f["state"]),
        _code("highway:provenance", "ProvenanceSourceValue", f["provenance"]),
        f'{IND}<highway:directionality xlink:href="{LINK_DIRECTION}{f["direction"]}" '
        f'xlink:title="{DIRECTION_TITLES[f["direction"]]}"/>\n',
        f'{IND}<highway:length uom="m">{length_2d(pts):.1f}</highway:length>\n',
        _code("highway:matchStatus", "MatchStatusValue", f["match"]),
    ]
    if f["usrn"]:
        parts.append(
            f"{IND}<highway:alternateIdentifier>\n"
            f"{IND}  <base2:ThematicIdentifier>\n"
            f'{IND}    <base2:identifier>{f["usrn"]}</base2:identifier>\n'
            f"{IND}    <base2:identifierScheme>USRN</base2:identifierScheme>\n"
            f"{IND}  </base2:ThematicIdentifier>\n"
            f"{IND}</highway:alternateIdentifier>\n"
        )
    parts += [
        f'{IND}<highway:startGradeSeparation>{f["start_grade"]}</highway:startGradeSeparation>\n',
        f'{IND}<highway:endGradeSeparation>{f["end_grade"]}</highway:endGradeSeparation>\n',
    ]
    if f["cycle"]:
        parts.append(_cycle_facility(f["cycle"], '<highway:wholeLink nilReason="unknown" xsi:nil="true"/>'))
    if f["width"]:
        parts.append(
            f"{IND}<highway:roadWidth>\n"
            f"{IND}  <highway:RoadWidthType>\n"
            f'{IND}    <highway:averageWidth uom="m">{f["width"]:.1f}</highway:averageWidth>\n'
            f'{IND}    <highway:minimumWidth uom="m">{f["width"] * 0.85:.1f}</highway:minimumWidth>\n'
            f'{IND}    <highway:confidenceLevel codeSpace="{CODELISTS}RoadWidthConfidenceLevelValue.xml">OS Width Estimate</highway:confidenceLevel>\n'
            f"{IND}  </highway:RoadWidthType>\n"
            f"{IND}</highway:roadWidth>\n"
        )
    if f.get("gain", True):
        parts.append(
            f"{IND}<highway:elevationGain>\n"
            f"{IND}  <highway:ElevationGainType>\n"
            f'{IND}    <highway:inDirection uom="m">{up:.1f}</highway:inDirection>\n'
            f'{IND}    <highway:inOppositeDirection uom="m">{down:.1f}</highway:inOppositeDirection>\n'
            f"{IND}  </highway:ElevationGainType>\n"
            f"{IND}</highway:elevationGain>\n"
        )
    if f["usrn"]:
        parts.append(f'{IND}<highway:formsPartOf xlink:role="Street" xlink:href="#usrn{f["usrn"]}"/>\n')
    if f["road_id"]:
        parts.append(f'{IND}<highway:formsPartOf xlink:role="Road" xlink:href="#osgb{f["road_id"]}"/>\n')
    parts.append("      </highway:RoadLink>\n")
    return "".join(parts)


def path_link(f):
    """f: toid, lifespan, geom_id, points, start_node, end_node, reason, form, names,
    provenance, surface, match, start_grade, end_grade, cycle (or "")."""
    pts = f["points"]
    parts = [
        _link_head("highway:PathLink", f, "false", "highway"),
        _code("highway:formOfWay", "FormOfWayValue", f["form"]),
        _names("highway:pathName", f["names"]),
        _code("highway:provenance", "ProvenanceSourceValue", f["provenance"]),
        _code("highway:surfaceType", "SurfaceTypeValue", f["surface"]),
        _code("highway:matchStatus", "MatchStatusValue", f["match"]),
        f'{IND}<highway:length uom="m">{length_2d(pts):.1f}</highway:length>\n',
        f'{IND}<highway:startGradeSeparation>{f["start_grade"]}</highway:startGradeSeparation>\n',
        f'{IND}<highway:endGradeSeparation>{f["end_grade"]}</highway:endGradeSeparation>\n',
    ]
    if f["cycle"]:
        parts.append(_cycle_facility(f["cycle"], "<highway:wholeLink>true</highway:wholeLink>"))
    parts.append("      </highway:PathLink>\n")
    return "".join(parts)


def connecting_link(f):
    """f: toid, lifespan, geom_id, points (path node first, connecting node second),
    connecting_node, path_node, reason."""
    return (
        f'<highway:ConnectingLink gml:id="osgb{f["toid"]}">\n'
        + _identity(f["toid"], f["lifespan"])
        + f"{IND}<highway:fictitious>true</highway:fictitious>\n"
        + _change("highway", f["reason"])
        + f'{IND}<highway:connectingNode xlink:href="#osgb{f["connecting_node"]}"/>\n'
        + f'{IND}<highway:pathNode xlink:href="#osgb{f["path_node"]}"/>\n'
        + _line_string("highway:geometry", f["geom_id"], f["points"])
        + "      </highway:ConnectingLink>\n"
    )


def connecting_node(f):
    """f: toid, lifespan, geom_id, point, road_link, reason."""
    return (
        f'<highway:ConnectingNode gml:id="osgb{f["toid"]}">\n'
        + _identity(f["toid"], f["lifespan"])
        + _change("highway", f["reason"])
        + _point("highway:geometry", f["geom_id"], f["point"])
        + f'{IND}<highway:roadLink xlink:href="#osgb{f["road_link"]}"/>\n'
        + "      </highway:ConnectingNode>\n"
    )


def node(f, kind):
    """RoadNode or PathNode. f: toid, lifespan, geom_id, point, reason, form."""
    title = {"junction": "junction", "pseudoNode": "pseudo node", "roadEnd": "road end"}[f["form"]]
    return (
        f'<highway:{kind} gml:id="osgb{f["toid"]}">\n'
        + _identity(f["toid"], f["lifespan"])
        + f'{IND}<net:inNetwork xlink:href="#OSHighwayNetwork"/>\n'
        + _point("net:geometry", f["geom_id"], f["point"])
        + f'{IND}<tn:validFrom nilReason="unknown" xsi:nil="true"/>\n'
        + _change("highway", f["reason"])
        + f'{IND}<highway:formOfRoadNode xlink:href="http://inspire.ec.europa.eu/codelist/FormOfRoadNodeValue/{f["form"]}" xlink:title="{title}"/>\n'
        + f"      </highway:{kind}>\n"
    )


def ferry_link(f):
    """f: toid, lifespan, geom_id, points, start_node, end_node, reason, vehicular, operator."""
    return (
        _link_head("hwtn:FerryLink", f, "true", "hwtn")
        + f'{IND}<hwtn:vehicularFerry>{"true" if f["vehicular"] else "false"}</hwtn:vehicularFerry>\n'
        + f'{IND}<hwtn:routeOperator>{f["operator"]}</hwtn:routeOperator>\n'
        + "      </hwtn:FerryLink>\n"
    )


def turn_restriction(f):
    """f: toid, lifespan, links (list of (road link TOID, direction code)), restriction,
    exemption (vehicle text or ""), reason."""
    parts = [f'<ram:TurnRestriction gml:id="osgb{f["toid"]}">\n', _identity(f["toid"], f["lifespan"])]
    for link, direction in f["links"]:
        parts.append(
            f"{IND}<net:networkRef>\n"
            f"{IND}  <net:LinkReference>\n"
            f'{IND}    <net:element xlink:href="#osgb{link}"/>\n'
            f'{IND}    <net:applicableDirection xlink:href="{LINK_DIRECTION}{direction}" '
            f'xlink:title="{DIRECTION_TITLES[direction]}"/>\n'
            f"{IND}  </net:LinkReference>\n"
            f"{IND}</net:networkRef>\n"
        )
    parts.append(f'{IND}<tn:validFrom nilReason="unknown" xsi:nil="true"/>\n')
    parts.append(f'{IND}<ram:restriction codeSpace="{CODELISTS}TurnRestrictionValue.xml">{f["restriction"]}</ram:restriction>\n')
    if f["exemption"]:
        parts.append(
            f"{IND}<ram:exemption>\n"
            f"{IND}  <ram:VehicleQualifier>\n"
            f'{IND}    <ram:vehicle codeSpace="{CODELISTS}VehicleTypeValue.xml">{f["exemption"]}</ram:vehicle>\n'
            f"{IND}  </ram:VehicleQualifier>\n"
            f"{IND}</ram:exemption>\n"
        )
    parts.append(_change("ram", f["reason"]))
    parts.append("      </ram:TurnRestriction>\n")
    return "".join(parts)


def vehicle_restriction(f):
    """f: toid, lifespan, kind (RestrictionTypeValue code), title, measure (text), uom,
    reason, sign, and either point reference (link, direction, at, point, geom_id)
    or node reference (node, links, point, geom_id) when f["node"] is set."""
    parts = [f'<ram:RestrictionForVehicles gml:id="osgb{f["toid"]}">\n', _identity(f["toid"], f["lifespan"])]
    x, y, z = f["point"]
    point = (
        f'<gml:Point gml:id="{f["geom_id"]}" srsName="{SRS}">\n'
        f"{IND}        <gml:pos>{mm(x)} {mm(y)} {mm(z)}</gml:pos>\n"
        f"{IND}      </gml:Point>\n"
    )
    if f.get("node"):
        refs = "".join(f'{IND}    <ram:linkReference xlink:href="#osgb{link}"/>\n' for link in f["links"])
        parts.append(
            f"{IND}<net:networkRef>\n"
            f"{IND}  <ram:NodeReference>\n"
            f'{IND}    <net:element xlink:href="#osgb{f["node"]}"/>\n'
            f"{IND}    <ram:location>\n"
            f"{IND}      {point}"
            f"{IND}    </ram:location>\n"
            f"{refs}"
            f"{IND}  </ram:NodeReference>\n"
            f"{IND}</net:networkRef>\n"
        )
    else:
        parts.append(
            f"{IND}<net:networkRef>\n"
            f"{IND}  <network:PointReference>\n"
            f'{IND}    <net:element xlink:href="#osgb{f["link"]}"/>\n'
            f'{IND}    <net:applicableDirection xlink:href="{LINK_DIRECTION}{f["direction"]}" '
            f'xlink:title="{DIRECTION_TITLES[f["direction"]]}"/>\n'
            f'{IND}    <net:atPosition uom="m">{f["at"]:.1f}</net:atPosition>\n'
            f"{IND}    <network:atPositionGeometry>\n"
            f"{IND}      {point}"
            f"{IND}    </network:atPositionGeometry>\n"
            f"{IND}  </network:PointReference>\n"
            f"{IND}</net:networkRef>\n"
        )
    parts += [
        f'{IND}<tn:validFrom nilReason="unknown" xsi:nil="true"/>\n',
        f'{IND}<tn:measure uom="{f["uom"]}">{f["measure"]}</tn:measure>\n',
        f'{IND}<tn:restrictionType xlink:href="{RESTRICTION_TYPE}{f["kind"]}" xlink:title="{f["title"]}"/>\n',
    ]
    if f["sign"]:
        parts.append(f'{IND}<ram:trafficSign>{f["sign"]}</ram:trafficSign>\n')
    parts.append(_change("ram", f["reason"]))
    parts.append("      </ram:RestrictionForVehicles>\n")
    return "".join(parts)


class DeterministicGzipWriter:
    """A .gml.gz file whose bytes depend only on the text written: the gzip header
    records mtime 0 and the name of the uncompressed file, like a product volume."""

    def __init__(self, path, level=6):
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        self._raw = open(path, "wb")
        inner_name = os.path.basename(path)
        if inner_name.endswith(".gz"):
            inner_name = inner_name[:-3]
        self._gz = gzip.GzipFile(filename=inner_name, mode="wb", compresslevel=level, fileobj=self._raw, mtime=0)
        self.uncompressed = 0

    def write(self, text):
        data = text.encode("utf-8")
        self.uncompressed += len(data)
        self._gz.write(data)

    def close(self):
        self._gz.close()
        self._raw.close()


def write_gml_gz(path, root, containers, publication_date="2026-10-01"):
    """Writes one whole document: containers is a list of container texts."""
    writer = DeterministicGzipWriter(path)
    writer.write(document_start(root, publication_date))
    for text in containers:
        writer.write(text)
    writer.write(document_end(root))
    writer.close()
