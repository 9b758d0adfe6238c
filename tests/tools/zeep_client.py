"""zeep, a SOAP client nobody here wrote, reads the WSDL at the URL given on
the command line and calls balance, GetAllInfo and REPORT through it, signing
in as the settings file (the second argument) says, as our clients do; prints
what came back, one line per call, for the test to compare."""

import configparser
import hashlib
import sys

import zeep
from zeep.transports import Transport


def main():
    wsdl, settings_path = sys.argv[1], sys.argv[2]
    settings = configparser.ConfigParser(interpolation=None)
    settings.optionxform = str
    settings.read(settings_path, encoding="utf-8")
    account = settings["ServiceSettings"]
    sn = account["AccountSerial"]
    pwd = hashlib.md5((sn + account["AccountPassword"]).encode("utf-8")).hexdigest().upper()

    client = zeep.Client(wsdl, transport=Transport(timeout=10, operation_timeout=10))
    service = client.service
    print("balance=" + service.balance(sn=sn, pwd=pwd))
    info = service.GetAllInfo(sn=sn, pwd=pwd)
    print("GetAllInfo=%s,%s,%s,%s" % (info.RESULT, info.REGISTRYCODE, info.BALANCE,
                                      info.PRODUCTNAME))
    report = service.REPORT(sn=sn, pwd=pwd, ext="", node=0)
    bodys = report.bodys.Body if report.bodys is not None else []
    print("REPORT=%d,%d,%s" % (report.result, report.total_num,
                               ";".join("%s:%s:%s" % (b.id, b.recvtel, b.content)
                                        for b in bodys)))
    wrong = service.balance(sn=sn, pwd="0" * 32)
    print("balance with a wrong pwd=" + wrong)


if __name__ == "__main__":
    main()
