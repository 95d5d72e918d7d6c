// A shared object without plug-in metadata.
extern "C" int kvr_test_not_a_plugin()
{
    return 42;
}
