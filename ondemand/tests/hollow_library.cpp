// A shared library with nothing the programs call: copied under the name of a library they load
// (libsodium.so.23, libsqlite3.so.0) into a folder on LD_LIBRARY_PATH, it stands for a broken or a
// far older build of it, which the loader opens and which lacks every function asked for.
extern "C" int kousuan_hollow_library()
{
    return 0;
}
