# Sources that a unity batch cannot take: each defines, in an unnamed namespace or as a
# file-local name, a name that another source of its batch (or a header included after it)
# defines too. They compile alone until the clashing names are renamed or shared.
set(KS_UNITY_ALONE
    ks1/space/crew_inventory.cpp
    ks1/starport/shipyard.cpp
    tests/app/fight_road_x11_test.cpp
    tests/app/ground_text_x11_test.cpp
    tests/app/info_panels_x11_test.cpp
    tests/app/look/toml_read_test.cpp
    tests/app/marching_order_x11_test.cpp
    tests/app/ovrel/page_render_x11_test.cpp
    tests/app/panels/compose_test.cpp
    tests/app/toolbar_x11_test.cpp
    tests/app/window/host_x11_test.cpp
    tests/app/window/viewport_x11_test.cpp
    tests/kit/road_save.cpp
    tests/kit/x11.cpp
)
