"""zeep, a SOAP client nobody here wrote, reads the WSDL at the URL given on
the command line and calls balance, GetAllInfo and REPORT through it; prints
what came back, one line per call, for the test to compare."""

import sys

import zeep
from zeep.transports import Transport


def main():
    wsdl = sys.argv[1]
    client = zeep.Client(wsdl, transport=Transport(timeout=10, operation_timeout=10))
    service = client.service
    print("balance=" + service.balance(sn="SDK-1", pwd="D"))
    info = service.GetAllInfo(sn="SDK-1", pwd="D")
    print("GetAllInfo=%s,%s,%s" % (info.REGISTRYCODE, info.BALANCE, info.PRODUCTNAME))
    report = service.REPORT(sn="SDK-1", pwd="D", ext="77", node=40)
    bodys = report.bodys.Body if report.bodys is not None else []
    print("REPORT=%d,%d,%s" % (report.result, report.total_num,
                               ";".join("%s:%s" % (b.id, b.recvtel) for b in bodys)))


if __name__ == "__main__":
    main()
