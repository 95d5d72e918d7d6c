// default diagnostic script of the tests
